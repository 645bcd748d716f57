/*
 * Converts the agent core's error records into Common::Error chains, in which each reason is the
 * cause of the error above it. ToCommonError leaves the record to its caller;
 * ToCommonErrorAndFree, StoppedOrError and ThrowIfError build on one another and take the record
 * over, so it must not be used after them. A record without an HTTP status gives one plain error,
 * one with a status gives a chain, and either may end up under the network error.
 */
#include "agentcore/front/front_errors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/linux/stop_signals.h"
#include "core/text/trim.h"
#include "core/text/utf.h"
#include "files/iface/file_errors.h"
#include "http/transport/transport_errors.h"
#include "http/uri/server_address.h"

namespace OstrelClient {
namespace {

constexpr const char* kSource = "enterprise/common/ostrel_client/ostrel_client";
constexpr std::uint32_t kConnectionError = 3;

constexpr const char* kNetworkReasons[] = {"DNS_LOOKUP_ERROR", "NETWORK_ERROR",
                                           "NETWORK_UNAVAILABLE", "BAD_GATEWAY", "GATEWAY_TIMEOUT"};

std::string TextOf(const char* text) { return text != nullptr ? text : ""; }

Common::Error MakeRecord(const std::string& message, const std::vector<Common::ErrorParam>& params,
                         const Common::ErrorSite& site) {
  return Common::Error(kOskClientError, WideFromUtf8(message).c_str(), params, site);
}

Common::Error NetworkDisconnected(const Common::Error& reason) {
  Common::Error error = MakeFileError(FileError::kNetworkDisconnected, MV_SITE("ToCommonError"));
  error.SetReason(reason);
  return error;
}

// The status record: "code" and "HttpStatus", and the service's texts when it named a
// domain.
Common::Error StatusRecord(const osk_error_t& error, const std::string& resource,
                           const Common::ErrorSite& site) {
  using Common::ErrorParam;
  std::vector<ErrorParam> params{ErrorParam::Number("code", error.code),
                                 ErrorParam::Number("HttpStatus", error.http_status)};
  // The domain tells whether the service described the failure itself; without it the reason,
  // debug text and resource are left out, even when set.
  if (error.domain != nullptr) {
    params.push_back(ErrorParam::Narrow("Domain", error.domain));
    params.push_back(ErrorParam::Narrow("Reason", TextOf(error.reason)));
    params.push_back(ErrorParam::Narrow("DebugMessage", TextOf(error.debug)));
    if (!resource.empty()) params.push_back(ErrorParam::Narrow("Resource", resource));
  }
  return MakeRecord(TextOf(error.message), params, site);
}

// The record of the server an "address" detail names; the empty error when there is none
// or it is no address.
Common::Error AddressRecord(const osk_error_t& error, const Common::ErrorSite& site) {
  const osk_error_details_t* details = osk_error_get_details(&error);
  if (details == nullptr) return {};
  const std::string address = TrimA(TextOf(osk_error_details_find(details, "address")));
  // An absent, blank or unusable address only costs the chain its last cause.
  if (address.empty()) return {};
  const Http::ServerAddress parsed =
      Http::NormalizeServerAddress(address, Http::kAgentCoreDefaults);
  if (parsed.host.empty() || parsed.base.empty()) return {};
  const std::int64_t port = parsed.port != 0 ? parsed.port : 443;
  return MakeRecord(
      TextOf(error.message),
      {Common::ErrorParam::Narrow("host", parsed.host), Common::ErrorParam::Number("port", port)},
      site);
}

}  // namespace

Common::Error MakePlainError(std::int64_t code, const std::string& message,
                             const Common::ErrorSite& site) {
  return MakeRecord(message, {Common::ErrorParam::Number("code", code)}, site);
}

bool IsNetworkFailureReason(const char* reason) {
  if (reason == nullptr) return false;
  for (const char* known : kNetworkReasons) {
    if (std::strcmp(reason, known) == 0) return true;
  }
  char* end = nullptr;
  // strtol sets errno only when it fails, so an old ERANGE has to be cleared first.
  errno = 0;
  const long number = std::strtol(reason, &end, 0);
  // Text after the number is allowed: "3", "0x3", "03" and "3: refused" are all network failures,
  // while "30" is not, and "x3" has no number at its start.
  return end != reason && errno != ERANGE && number == kConnectionError;
}

Common::Error ToCommonError(const osk_error_t* error, const std::string& resource,
                            const Common::ErrorSite& site) {
  if (error == nullptr) return {};
  // With no status, the code alone decides about the network error; the reason is not consulted.
  if (error->http_status == 0) {
    const Common::Error plain = MakePlainError(error->code, TextOf(error->message), site);
    return error->code == kConnectionError ? NetworkDisconnected(plain) : plain;
  }
  Common::String message;
  Utf8ToUtf16(message, TextOf(error->message).c_str(), kNoLimit);
  // The chain is built from the innermost cause outwards, so that each error is complete when it
  // becomes a reason. A 502 with the reason BAD_GATEWAY and a usable address detail gives, from
  // the top: network disconnected, status record, HTTP status error, address record.
  Common::Error http =
      Http::MakeHttpStatusError(site, static_cast<std::uint32_t>(error->http_status), message);
  const Common::Error address = AddressRecord(*error, site);
  if (address) http.SetReason(address);
  Common::Error chain = StatusRecord(*error, resource, site);
  chain.SetReason(http);
  return IsNetworkFailureReason(error->reason) ? NetworkDisconnected(chain) : chain;
}

Common::Error ToCommonErrorAndFree(osk_error_t* error, const std::string& resource,
                                   const Common::ErrorSite& site) {
  Common::Error converted = ToCommonError(error, resource, site);
  // Freed only after the conversion, which reads the record's texts.
  osk_error_free(error);
  return converted;
}

Common::Error StoppedOrError(osk_error_t* error, const std::string& resource,
                             const Common::ErrorSite& site) {
  // The record is freed before the check below, which may throw, so a stop doesn't leak it.
  Common::Error converted = ToCommonErrorAndFree(error, resource, site);
  // Null gives the empty error and skips the check: a call that succeeded is not turned into a
  // stop here.
  if (converted) Common::ThrowIfStopSignalled();
  return converted;
}

void ThrowIfError(osk_error_t* error, const Common::ErrorSite& site, const std::string& resource) {
  if (error != nullptr) throw StoppedOrError(error, resource, site);
}

}  // namespace OstrelClient
