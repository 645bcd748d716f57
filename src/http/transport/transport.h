// The HTTP client interface every web client talks through: a transport bound to one
// server and one way of authenticating, the factory that makes transports, and the
// request and result records the verbs exchange. Verbs are synchronous; an HTTP error
// status is not a failure of the transport: the result carries it and the caller judges.
//
//   std::unique_ptr<Http::Transport> t = factory.Create({"https://cloud.example", 443}, {});
//   Http::TransportRequest request;
//   request.path = "/api/1/tenants";
//   Http::TransportResult result = t->Get(request);   // throws Common::Error 0x2470001
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/error/error.h"
#include "core/text/common_string.h"

namespace Http {

struct TransportConnection {
  std::string address;  // scheme and host ("https://cloud.example"), request paths join it
  std::int32_t port = 0;
};

struct TransportCredentials {
  Common::String login;  // empty: no credentials are sent
  Common::String password;
};

struct TransportToken {
  std::string scheme;  // the word before the token in the Authorization header
  std::string token;
};

struct TransportResult {
  std::map<std::string, std::string> headers;  // as the header reader collects them
  std::vector<std::uint8_t> body;
  std::int64_t status = 0;  // of the last response; 100 after delivery through onComplete
  double totalTime = 0;     // seconds
  bool hasTimings = false;
  // Microseconds: name lookup, connect, TLS handshake, pre-transfer, start of transfer,
  // redirect.
  std::array<std::int64_t, 6> timings{};
  std::string server;  // the address of the transport that made the request
  std::int32_t port = 80;
};

struct TransportRequest {
  // Returns true through *abort to stop the transfer.
  using ProgressCallback =
      std::function<void(std::int64_t downloadTotal, std::int64_t downloaded,
                         std::int64_t uploadTotal, std::int64_t uploaded, bool* abort)>;
  using CompletionCallback = std::function<void(const Common::Error&, TransportResult&)>;

  std::string path;                            // joined to the server address
  std::map<std::string, std::string> headers;  // extra request headers
  std::vector<std::uint8_t> body;
  std::map<std::string, std::string> query;  // escaped by the transport
  // When set, the outcome goes here instead of being returned or thrown.
  CompletionCallback onComplete;
  bool collectTimings = false;
  ProgressCallback onProgress;
};

// The one form part of PostFile.
struct TransportFile {
  std::string name;  // form field name; "filepart" when empty
  std::string fileName;
  std::string contentType;
  std::vector<std::uint8_t> content;
};

class Transport {
 public:
  Transport() = default;
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;
  virtual ~Transport() = default;

  virtual TransportResult Head(const TransportRequest& request) = 0;
  virtual TransportResult Get(const TransportRequest& request) = 0;
  virtual TransportResult Post(const TransportRequest& request) = 0;
  virtual TransportResult PostFile(const TransportRequest& request, const TransportFile& file) = 0;
  virtual TransportResult Put(const TransportRequest& request) = 0;
  // Sends a body only when the request has one.
  virtual TransportResult Delete(const TransportRequest& request) = 0;
  virtual TransportResult Patch(const TransportRequest& request) = 0;
};

class TransportFactory {
 public:
  TransportFactory() = default;
  TransportFactory(const TransportFactory&) = delete;
  TransportFactory& operator=(const TransportFactory&) = delete;
  virtual ~TransportFactory() = default;

  // Basic credentials, sent when the login is not empty.
  virtual std::unique_ptr<Transport> Create(const TransportConnection& connection,
                                            const TransportCredentials& credentials) = 0;
  // "Authorization: <scheme> <token>" on every request.
  virtual std::unique_ptr<Transport> CreateWithToken(const TransportConnection& connection,
                                                     const TransportToken& token) = 0;
};

}  // namespace Http
