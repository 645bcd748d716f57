// The errors of the setup-side agent-core front (kOskClientError, 0x2D20004): the record kinds it
// makes of the library's error records, and the conversion of an osk_error_t into a Common::Error
// chain the setup understands. A failure the agent core blames on the network becomes the
// core error 0x40015 "Network disconnected." over that chain.
//
//   osk_error_t* e = osk_client_get_server_id(handle, buffer, size, &needed);
//   if (e != nullptr) throw OstrelClient::ToCommonErrorAndFree(e, "", MV_SITE("GetId"));
#pragma once

#include <cstdint>
#include <string>

#include "agentcore/capi/osk.h"
#include "core/error/error.h"

namespace OstrelClient {

// The code of the front's own error records (unit control's among them).
inline constexpr std::uint32_t kOskClientError = 0x2D20004;

// A plain record: the number parameter "code" and the text.
Common::Error MakePlainError(std::int64_t code, const std::string& message,
                             const Common::ErrorSite& site);

// True when the agent core's reason names a network failure: a reason whose leading integer
// (decimal, "0x" hexadecimal or "0" octal) is 3, or exactly one of "DNS_LOOKUP_ERROR",
// "NETWORK_ERROR", "NETWORK_UNAVAILABLE", "BAD_GATEWAY", "GATEWAY_TIMEOUT".
bool IsNetworkFailureReason(const char* reason);

// The error of a library record; the empty error for null.
//   - no HTTP status: a plain record ("code", message); code 3 becomes 0x40015 over it;
//   - an HTTP status: a record with "code" and "HttpStatus" (and, with a domain, "Domain",
//     "Reason", "DebugMessage", plus "Resource" when `resource` is not empty), caused by the
//     HTTP status error of the status and message, caused in turn by the address record
//     ("host", "port") of an "address" detail; a network failure reason puts 0x40015 on top.
Common::Error ToCommonError(const osk_error_t* error, const std::string& resource,
                            const Common::ErrorSite& site);
// The same, then the record is freed.
Common::Error ToCommonErrorAndFree(osk_error_t* error, const std::string& resource,
                                   const Common::ErrorSite& site);
// The library ends its waits and transfers when a stop signal comes (core/linux/
// stop_signals.h) and fails the call: on the run's thread a failure with a stop signal
// pending throws Common::RunStopped, so that the run stops here instead of taking the
// failure it caused for the service's. Otherwise as ToCommonErrorAndFree.
Common::Error StoppedOrError(osk_error_t* error, const std::string& resource,
                             const Common::ErrorSite& site);
// Nothing for null; otherwise the record is freed and its error thrown (or RunStopped, as
// StoppedOrError says).
void ThrowIfError(osk_error_t* error, const Common::ErrorSite& site,
                  const std::string& resource = "");

}  // namespace OstrelClient
