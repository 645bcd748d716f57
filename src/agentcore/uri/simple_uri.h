// URI values: the interface Http::Uri with its parts (scheme, authority, path, query, query
// object, fragment) and the plain value Http::SimpleUri, into which the agent-core front
// splits the addresses the agent core names (registration server, server location, message
// gateway). The parse is deliberately simple: no brackets, no "#", no decoding.
//
//   const Http::SimpleUri uri = Http::SimpleUri::ParseAddress("https://gateway:8443/api?x=1");
//   uri.GetAuthority().host == "gateway";   uri.GetAuthority().port == 8443
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/base/non_copyable.h"

namespace Http {

// The query object of a URI. The one implementation of this system holds nothing.
class UriQuery : public Common::NonCopyable {
 public:
  virtual ~UriQuery() = default;
  virtual void Clear() = 0;
  virtual std::size_t Size() const = 0;
  virtual void Add(const std::string& name, const std::string& value) = 0;
  // How many parameters carry the name.
  virtual std::size_t Count(const std::string& name) const = 0;
};

class StdMapUriQuery final : public UriQuery {
 public:
  void Clear() override {}
  std::size_t Size() const override { return 0; }
  void Add(const std::string&, const std::string&) override {}
  std::size_t Count(const std::string&) const override { return 0; }
};

class Uri : public Common::NonCopyable {
 public:
  struct Authority {
    std::string user;
    std::string password;
    std::string host;
    std::uint32_t port = 0;
  };
  // The first text is the path; nothing in this system fills the others.
  struct PathRecord {
    std::string path;
    std::string directory;
    std::string name;
    std::string extension;
    std::string parameters;
  };

  virtual ~Uri() = default;
  virtual std::string GetScheme() const = 0;
  virtual void SetScheme(const std::string& scheme) = 0;
  virtual Authority GetAuthority() const = 0;
  virtual void SetAuthority(const Authority& authority) = 0;
  virtual PathRecord GetPath() const = 0;
  virtual void SetPath(const PathRecord& path) = 0;
  virtual std::string GetQuery() const = 0;
  virtual void SetQuery(const std::string& query) = 0;
  // Appends "&" when the query is not empty, then the text as it is (not encoded).
  virtual void AddQueryParameter(const std::string& parameter) = 0;
  virtual const UriQuery& GetQueryObject() const = 0;
  virtual UriQuery& GetQueryObject() = 0;
  virtual std::string GetFragment() const = 0;
  virtual void SetFragment(const std::string& fragment) = 0;
};

class SimpleUri final : public Uri {
 public:
  SimpleUri() = default;

  // Scheme before a "://" that comes before the first "?" and is followed by more than the
  // three characters; host up to the first ':' of the authority, port its leading digits
  // (atoi); path from the first '/' of the rest up to the first '?'; query after it. A
  // bracketed IPv6 literal is not recognised ("https://[::1]:8080" gives host "["). The
  // empty text gives the empty URI.
  static SimpleUri ParseAddress(const std::string& address);

  std::string GetScheme() const override { return scheme_; }
  void SetScheme(const std::string& scheme) override { scheme_ = scheme; }
  Authority GetAuthority() const override { return authority_; }
  void SetAuthority(const Authority& authority) override { authority_ = authority; }
  PathRecord GetPath() const override { return path_; }
  void SetPath(const PathRecord& path) override { path_ = path; }
  std::string GetQuery() const override { return query_; }
  void SetQuery(const std::string& query) override { query_ = query; }
  void AddQueryParameter(const std::string& parameter) override;
  const UriQuery& GetQueryObject() const override { return queryObject_; }
  UriQuery& GetQueryObject() override { return queryObject_; }
  std::string GetFragment() const override { return fragment_; }
  void SetFragment(const std::string& fragment) override { fragment_ = fragment; }

 private:
  SimpleUri(std::string scheme, Authority authority, PathRecord path, std::string query)
      : scheme_(std::move(scheme)),
        authority_(std::move(authority)),
        path_(std::move(path)),
        query_(std::move(query)) {}

  std::string scheme_;
  Authority authority_;
  PathRecord path_;
  std::string query_;
  StdMapUriQuery queryObject_;
  std::string fragment_;
};

}  // namespace Http
