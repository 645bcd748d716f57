/*
 * Sends requests to the agent-core service on pooled handles and keeps the base URL the service
 * announces. The constructor asks for that URL over the socket, so an object exists only once the
 * service has answered; RefreshLocation repeats the question later. Both use the same path as
 * callers' requests: borrow, run, then check the status. The mutex guards just the stored URL and
 * is not held during a transfer.
 */
#include "agentcore/curl/osk_connection.h"

#include <picojson.h>

#include <cstdlib>

#include "agentcore/config/home_path.h"
#include "agentcore/curl/curl_request.h"
#include "agentcore/error/error_codes.h"
#include "agentcore/error/osk_exception.h"
#include "agentcore/error/osk_log.h"
#include "agentcore/util/json_fields.h"
#include "agentcore/util/masked_body.h"

namespace Osk {

OskConnectionImpl::OskConnectionImpl(std::string unitName, std::string socketPath,
                                     std::uint16_t poolCapacity)
    : unitName_(std::move(unitName)), socketPath_(std::move(socketPath)), pool_(poolCapacity) {
  location_ = FetchLocation();
  OskLog(kLogInfo, "ostrel location: ", location_);
}

std::string OskConnectionImpl::FetchLocation() {
  OskRequest request;
  request.method = "GET";
  request.path = "/api/agent/v1/status";
  // The socket needs no location, which is still empty when the constructor gets here.
  request.overSocket = true;
  const std::string body = PerformRequestForBody(request);
  picojson::value value;
  const std::string error = ReadJson(value, body);
  if (!error.empty() || !value.is<picojson::object>()) {
    OskLog(kLogError, "can't parse json '", QuoteAnswer(body, false), "': ", error);
    throw OskErrorException(Code::kBadResponse, QuoteAnswer(body, false));
  }
  const picojson::object& object = value.get<picojson::object>();
  const auto location = object.find("location");
  // A member of another type counts as missing: {"location": 7} fails just as {} does.
  if (location == object.end() || !location->second.is<std::string>()) {
    OskLog(kLogError, "can't find 'location' field in json '", QuoteAnswer(body, false), "'");
    throw OskErrorException(Code::kBadResponse, QuoteAnswer(body, false));
  }
  return location->second.get<std::string>();
}

void OskConnectionImpl::RefreshLocation() {
  // Fetched before the lock is taken: a failure throws with the old URL in place, and readers do
  // not wait for the network.
  const std::string location = FetchLocation();
  OskLog(kLogInfo, "Refreshed ostrel location: ", location);
  std::lock_guard<std::mutex> hold(mutex_);
  location_ = location;
}

std::string OskConnectionImpl::GetLocation() {
  std::lock_guard<std::mutex> hold(mutex_);
  return location_;
}

std::string OskConnectionImpl::GetUnitName() {
  if (!unitName_.empty()) return unitName_;
  const char* fromEnvironment = std::getenv("OSTREL_CONNECT_UNIT_NAME");
  // A variable set to an empty text counts as unset.
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  return GlobalSettings().unitName;
}

OskResponse OskConnectionImpl::PerformRequest(const OskRequest& request) {
  BorrowedHandle handle = pool_.Borrow();
  return RunRequest(handle, request);
}

std::string OskConnectionImpl::PerformRequestForBody(const OskRequest& request) {
  OskResponse response = PerformRequest(request);
  // Must come before the move: the exception is made from the response, which still has to hold
  // its body.
  CheckResponseStatus(response);
  return std::move(response.body);
}

void OskConnectionImpl::AbortAll() { pool_.RequestDraining(); }

std::string OskConnectionImpl::SocketPath() const {
  if (!socketPath_.empty()) return socketPath_;
  return JoinHomePath(GetOskHomePath(), "/var/run/ostrel/ostrel.sock");
}

}  // namespace Osk
