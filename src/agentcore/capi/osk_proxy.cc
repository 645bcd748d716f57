// Proxy records, and the proxy settings read and written through a client or, without
// one, in the agent-core files below the home directory.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "agentcore/capi/osk.h"
#include "agentcore/client/client.h"
#include "agentcore/config/config_parser.h"
#include "agentcore/error/error_codes.h"
#include "agentcore/error/error_record.h"
#include "agentcore/util/string_list.h"

namespace {

osk_error_t* NullArgument() { return osk_error_new(Osk::Code::kNullArgument); }

// strlen and std::string cannot take a null pointer, so an absent text counts as an empty one.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// A damaged file is the caller's argument gone wrong (code 6), like every other failure a
// record and never an exception through the C interface; other failures give code 7.
osk_error_t* RunProxyAccess(const std::function<void()>& action) {
  return Osk::RunAndCatch([&] {
    try {
      action();
    } catch (const Osk::ConfigParserException& e) {
      throw std::invalid_argument(e.what());
    }
  });
}

// The first of the two keys that is present; empty when neither is.
std::string ProxyText(const Osk::ConfigParser& proxy, const char* key,
                      const Osk::ConfigParser& ostrel, const char* envKey) {
  // Only ConfigParserException, as for a missing key, leads on to the next source. A key holding a
  // list, a map or null raises yaml-cpp's conversion error, which leaves this function. A key that
  // is present with an empty text ends the search too.
  try {
    return Osk::ConfigGetString(proxy, key);
  } catch (const Osk::ConfigParserException&) {
  }
  try {
    return Osk::ConfigGetString(ostrel, envKey);
  } catch (const Osk::ConfigParserException&) {
  }
  return std::string();
}

std::string NoProxyText(const Osk::ConfigParser& proxy, const Osk::ConfigParser& ostrel) {
  try {
    // The http-proxy document keeps a YAML list, joined here into one text; the ostrel key already
    // holds a single text and is returned as it stands.
    return Osk::JoinStrings(Osk::ConfigGetStringList(proxy, "no-proxy"), ",");
  } catch (const Osk::ConfigParserException&) {
  }
  try {
    return Osk::ConfigGetString(ostrel, "env/no-proxy");
  } catch (const Osk::ConfigParserException&) {
  }
  return std::string();
}

void ReadProxyFiles(osk_http_proxy_t** out) {
  const Osk::ConfigHandle proxy = Osk::LoadOskConfig("http-proxy");
  const Osk::ConfigHandle ostrel = Osk::LoadOskConfig("ostrel");
  // Both documents must be empty for this error. A file that loads but has none of the keys gives
  // a record of three empty texts instead.
  if (Osk::ConfigIsEmpty(*proxy) && Osk::ConfigIsEmpty(*ostrel)) {
    throw Osk::OskErrorException(Osk::Code::kNoProxyConfiguration,
                                 "proxy configuration not found: neither 'http-proxy' nor "
                                 "'ostrel' configuration is available");
  }
  const std::string http = ProxyText(*proxy, "http-proxy", *ostrel, "env/http-proxy");
  const std::string https = ProxyText(*proxy, "https-proxy", *ostrel, "env/https-proxy");
  const std::string noProxy = NoProxyText(*proxy, *ostrel);
  *out = osk_http_proxy_new(http.c_str(), https.c_str(), noProxy.c_str());
  // osk_http_proxy_new reports failed allocation by null; throwing lets RunProxyAccess turn it
  // into an error record.
  if (*out == nullptr) throw std::bad_alloc();
}

void WriteProxyFile(const osk_http_proxy_t& record) {
  // The present file is loaded first so that its other keys survive the save; a missing one starts
  // as an empty document.
  const Osk::ConfigHandle proxy = Osk::LoadOskConfig("http-proxy");
  // A null text is stored as "" and the key is not removed, so a later ProxyText finds it and no
  // longer falls back to the ostrel document.
  Osk::ConfigSetString(*proxy, "http-proxy", OrEmpty(record.http));
  Osk::ConfigSetString(*proxy, "https-proxy", OrEmpty(record.https));
  Osk::ConfigSetStringList(*proxy, "no-proxy", Osk::SplitList(OrEmpty(record.no_proxy), ','));
  // The setters change only the document in memory, so an exception before this call leaves the
  // file as it was.
  Osk::ConfigSave(*proxy);
}

osk_error_t* ClientGetProxy(osk_client_t* handle, osk_http_proxy_t** out) {
  // A handle can exist before any client is connected to it; that gives kInvalidArgument, not the
  // code for a null pointer.
  if (!handle->client) return osk_error_new(Osk::Code::kInvalidArgument);
  // release() passes ownership to the C caller, who frees the record with osk_http_proxy_free, the
  // function ProxyRecord itself would have used.
  return Osk::RunAndCatch([&] { *out = handle->client->GetProxyConfig().release(); });
}

osk_error_t* ClientSetProxy(osk_client_t* handle, const osk_http_proxy_t& proxy) {
  if (!handle->client) return osk_error_new(Osk::Code::kInvalidArgument);
  return Osk::RunAndCatch([&] { handle->client->SetProxyConfig(proxy); });
}

}  // namespace

extern "C" {

osk_http_proxy_t* osk_http_proxy_new(const char* http, const char* https, const char* no_proxy) {
  const char* texts[] = {OrEmpty(http), OrEmpty(https), OrEmpty(no_proxy)};
  std::size_t size = sizeof(osk_http_proxy_t);
  // The record and its texts share one block, each text with its NUL: "a", "" and "b" add 2 + 1 +
  // 2 = 5 bytes to the size of the struct.
  for (const char* text : texts) size += std::strlen(text) + 1;
  auto* proxy = static_cast<osk_http_proxy_t*>(std::malloc(size));
  if (proxy == nullptr) return nullptr;
  char* at = reinterpret_cast<char*>(proxy + 1);
  // The order must match that of texts above, since the loop pairs the two arrays by index.
  char** fields[] = {&proxy->http, &proxy->https, &proxy->no_proxy};
  for (int i = 0; i < 3; ++i) {
    *fields[i] = at;
    const std::size_t length = std::strlen(texts[i]) + 1;
    std::memcpy(at, texts[i], length);
    at += length;
  }
  return proxy;
}

// Frees the texts as well, because they lie in the same block; a field must never be freed by
// itself. Null is accepted.
void osk_http_proxy_free(osk_http_proxy_t* proxy) { std::free(proxy); }

osk_error_t* osk_client_get_proxy(osk_client_t* client, osk_http_proxy_t** proxy) {
  if (proxy == nullptr) return NullArgument();
  // With a client the settings come from the service, and the local files are not touched.
  if (client != nullptr) return ClientGetProxy(client, proxy);
  return RunProxyAccess([&] { ReadProxyFiles(proxy); });
}

osk_error_t* osk_client_set_proxy(osk_client_t* client, const osk_http_proxy_t* proxy) {
  if (proxy == nullptr) return NullArgument();
  if (client != nullptr) return ClientSetProxy(client, *proxy);
  return RunProxyAccess([&] { WriteProxyFile(*proxy); });
}

}  // extern "C"
