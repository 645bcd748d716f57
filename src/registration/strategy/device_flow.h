// Registration through the OAuth 2.0 device authorization grant (RFC 8628), on the text
// screen only: the registration server gives a device code and a user code, the screen
// shows the verification link and the code (and can open the link in a web browser), a
// poller thread asks for the token meanwhile and wakes the screen through a pipe when it
// is done, an expired code is renewed, and the token obtained is registered as the token
// strategy registers --token, with the user code as the deployment tag.
//
//   auto helper = std::make_shared<RegisterMspOauth2Helper>(options);   // extracts the CA bundle
//   helper->Prepare();
//   helper->RegisterNow(target, title);   // false: cancelled or no token
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "core/threads/event.h"
#include "core/threads/thread.h"
#include "registration/server_api/server_api.h"
#include "registration/strategy/token_helper.h"
#include "resource/temp_resources.h"

class RegisterMspOauth2Helper final : public RegisterMspWithTokenHelper {
 public:
  using RegisterMspWithTokenHelper::RegisterMspWithTokenHelper;
  // InternalError without the text screen.
  bool RegisterNow(const RegistrationTarget& target, const std::string& title) override;

 private:
  CertificateBundle bundle_;
};

// The base URL of the device flow: the address, a '/' unless it ends with one, and "bc";
// "" for an empty address.
std::string DeviceFlowBaseUrl(const std::string& address);

// A device authorization for this machine (its host name as display name). OAuth2Error
// for a status outside 200 to 299, FatalError when the request fails.
DeviceAuthorizationData RequestDeviceAuthorizationData(RegistrationServerApi& api,
                                                       const std::string& baseUrl);

// "<user code> (expires in HH:MM:SS)" with the time left from `start` (seconds since the
// epoch), 00:00:00 once it has passed; in the local encoding.
std::string FormatExpiryText(const std::string& userCode, std::time_t start,
                             std::int32_t expiresIn);

// A reply body as the trace log shows it: JSON indented by three blanks with "device_code"
// and every member whose name ends in "_token" as "***", another text as it is.
std::string MaskedReplyBody(const std::string& body);

// The token poll of one device code on a thread of its own. The main thread reads the
// results only after Join; the thread writes one byte into the pipe when it ends.
class DeviceAuthorizationPoller {
 public:
  DeviceAuthorizationPoller(RegistrationServerApi& api, const DeviceAuthorizationData& data);
  // Stops and joins a running poll, then closes the pipe.
  ~DeviceAuthorizationPoller();
  DeviceAuthorizationPoller(const DeviceAuthorizationPoller&) = delete;
  DeviceAuthorizationPoller& operator=(const DeviceAuthorizationPoller&) = delete;

  // The notification pipe; false (errno set) when it cannot be made.
  bool OpenPipe();
  // Starts a poll of the data's device code with the stop event cleared; the pipe's read
  // end.
  int Start();
  // Sets the stop event: a running poll ends at its next wait.
  void Stop();
  // Waits for the poll, if one runs; its status, and its access token in `accessToken`.
  DeviceAuthorizationStatus Join(std::string& accessToken);

  std::uint32_t HttpStatus() const { return httpStatus_; }
  const std::string& ReplyBody() const { return body_; }

 private:
  friend std::uint32_t DevicePollerThreadBody(void* poller);

  RegistrationServerApi& api_;
  const DeviceAuthorizationData& data_;
  const std::string clientId_;
  Common::Event stop_{false, false};
  std::unique_ptr<Common::Thread> thread_;
  std::uint32_t httpStatus_ = 200;
  std::string body_;
  DeviceAuthorizationStatus status_ = DeviceAuthorizationStatus::Failed;
  std::string accessToken_;
  int pipe_[2] = {-1, -1};
};

// The poller thread's function; `poller` is the DeviceAuthorizationPoller.
std::uint32_t DevicePollerThreadBody(void* poller);
