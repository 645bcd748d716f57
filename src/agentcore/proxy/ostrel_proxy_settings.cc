/*
 * Writes the installer's proxy settings through the agent-core C interface and converts a stored
 * proxy record back into HttpProxySettings. Saving builds one address text and one exception text,
 * points the library at the wanted home, stores the record and then restores the previous home.
 * That home is a process-wide setting, so the steps must run in this order and a concurrent user
 * of the library would see the temporary value. Failures of the save are rethrown as Common::Error
 * with a message from the catalogue.
 */
#include "agentcore/proxy/ostrel_proxy_settings.h"

#include <exception>
#include <memory>
#include <new>

#include "agentcore/curl/curl_request.h"
#include "agentcore/error/error_record.h"
#include "agentcore/error/osk_error.h"
#include "agentcore/records/osk_records.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "core/text/string_helpers.h"
#include "http/proxy/http_proxy_url.h"

namespace {

constexpr const char* kSource =
    "inst_supp/msi_supp/custom_actions/http_proxy_settings/ostrel_proxy_settings/"
    "ostrel_proxy_settings";

struct ProxyRecordFree {
  void operator()(osk_http_proxy_t* proxy) const { osk_http_proxy_free(proxy); }
};

// The library's home setting as it was found, put back when the write is over: the home a
// write names applies to that write only, never to the clients made after it.
class HomeSettingRestore {
 public:
  HomeSettingRestore() : saved_(Osk::GlobalSettings().homePath) {}
  // The returned record is owned so that it gets freed, but its code is ignored: a destructor must
  // not throw, least of all while another exception is under way.
  ~HomeSettingRestore() { Osk::OwnedError ignored(osk_set_home_path(saved_.c_str())); }
  HomeSettingRestore(const HomeSettingRestore&) = delete;
  HomeSettingRestore& operator=(const HomeSettingRestore&) = delete;

 private:
  std::string saved_;
};

// A record with a code other than 0 is thrown as an Osk::Error; the record is freed either way.
void ThrowOnError(osk_error_t* result) {
  const Osk::OwnedError record(result);
  // Both a null record and one with code 0 count as success.
  if (record != nullptr && record->code != 0) throw Osk::Error(*record);
}

std::string ProxyAddress(const OstrelProxySettings& settings) {
  std::string address;
  // Login "bob", password "a:b", host "proxy" and port 8080 give "bob:a%3Ab@proxy:8080". Encoding
  // keeps a ":" or "@" in the credentials from being read as a separator. A password without a
  // login is ignored.
  if (!settings.login.empty()) {
    address = EncodeUrl(settings.login);
    if (!settings.password.empty()) address += ":" + EncodeUrl(settings.password);
    address += "@";
  }
  return address + settings.host + ":" + std::to_string(settings.port);
}

std::string NoProxyText(const std::string& exceptionAddress) {
  // Drops the port: "intranet:8080" gives "intranet". Without a colon, find returns npos and the
  // whole text is kept.
  return exceptionAddress.substr(0, exceptionAddress.find(':'));
}

void WriteProxy(const OstrelProxySettings& settings, const std::string& home) {
  // Must come before the proxy is stored, so that the write applies to this home; an empty one
  // keeps the current setting.
  if (!home.empty()) ThrowOnError(osk_set_home_path(home.c_str()));
  const std::string address = ProxyAddress(settings);
  const std::string noProxy = NoProxyText(settings.exceptionAddress);
  const std::unique_ptr<osk_http_proxy_t, ProxyRecordFree> record(
      osk_http_proxy_new(address.c_str(), address.c_str(), noProxy.c_str()));
  if (record == nullptr) throw std::bad_alloc();
  ThrowOnError(osk_client_set_proxy(nullptr, record.get()));
}

}  // namespace

void SaveOstrelHttpProxySettings(const OstrelProxySettings& settings, const std::string& home) {
  if (settings.host.empty()) return;
  // Declared outside the try block, so the old home returns on success and on failure alike, after
  // a handler has built its error.
  const HomeSettingRestore restore;
  try {
    WriteProxy(settings, home);
  } catch (const Common::Error& cause) {
    Common::Error error(kOstrelProxySaveFailed, GetMessageStringW(MSG_OSTREL_PROXY_SAVE_FAILED),
                        MV_SITE("SaveOstrelHttpProxySettings"));
    // The original error stays attached as the reason, for example the one EncodeUrl throws; other
    // exceptions have only their what() text, which the next handler puts into the message.
    error.SetReason(cause);
    throw error;
  } catch (const std::exception& failure) {
    const Common::String text = FormatMessageWithArgument(
        GetMessageStringW(MSG_OSTREL_PROXY_SAVE_FAILED_MESSAGE), failure.what());
    throw Common::Error(kOstrelProxySaveFailedWithMessage, text.c_str(),
                        MV_SITE("SaveOstrelHttpProxySettings"));
  }
}

std::string EncodeUrl(const std::string& text) {
  if (text.empty()) return std::string();
  try {
    return Osk::EscapeFormValue(text);
  } catch (const std::bad_alloc&) {
    throw Common::Error(kOstrelProxyEncodeFailed, GetMessageStringW(MSG_OSTREL_PROXY_ENCODE_FAILED),
                        MV_SITE("EncodeUrl"));
  }
}

HttpProxySettings ToHttpProxySettings(const osk_http_proxy_t& record) {
  // The https address wins when it is neither null nor empty; otherwise http is used. If that is
  // missing too, default settings are returned without parsing.
  const char* text =
      record.https != nullptr && record.https[0] != '\0' ? record.https : record.http;
  HttpProxySettings proxy;
  if (text == nullptr || text[0] == '\0') return proxy;
  Http::ParseHttpProxyUrl(text, proxy);
  return proxy;
}

Common::String FormatMessageWithArgument(const char16_t* pattern, const char* argument) {
  Common::String text;
  return FormatMessageUtf8Arg(text, pattern, argument);
}
