#include <unistd.h>

#include <exception>

#include "core/linux/safe_close.h"
#include "registration/strategy/device_flow.h"
#include "run/log/trace_log.h"
#include "run/util/setup_utils.h"

DeviceAuthorizationPoller::DeviceAuthorizationPoller(RegistrationServerApi& api,
                                                     const DeviceAuthorizationData& data)
    : api_(api), data_(data), clientId_(GetOAuthClientId()) {}

DeviceAuthorizationPoller::~DeviceAuthorizationPoller() {
  // A way out of the flow that did not stop the poll (an exception) must not wait for the
  // code to expire.
  if (thread_) {
    Stop();
    thread_->Wait();
  }
  for (int& end : pipe_) {
    if (end >= 0) SafeClose(end);
    end = -1;
  }
}

bool DeviceAuthorizationPoller::OpenPipe() { return pipe(pipe_) == 0; }

int DeviceAuthorizationPoller::Start() {
  // Reset here, not on the thread: a stop set right after Start would be lost otherwise.
  stop_.Reset();
  thread_ = std::make_unique<Common::Thread>(&DevicePollerThreadBody, this);
  return pipe_[0];
}

void DeviceAuthorizationPoller::Stop() { stop_.Set(); }

DeviceAuthorizationStatus DeviceAuthorizationPoller::Join(std::string& accessToken) {
  if (thread_) {
    thread_->Wait();
    thread_.reset();
  }
  accessToken = accessToken_;
  return status_;
}

std::uint32_t DevicePollerThreadBody(void* argument) {
  auto& poller = *static_cast<DeviceAuthorizationPoller*>(argument);
  poller.accessToken_.clear();
  poller.body_.clear();
  poller.httpStatus_ = 200;
  poller.status_ = DeviceAuthorizationStatus::Failed;
  try {
    const ServerApiResponse reply = PollDeviceAuthorizationResult(
        poller.api_, poller.clientId_, poller.data_.device_code, poller.data_.interval,
        poller.data_.expires_in, poller.stop_, poller.status_, poller.accessToken_);
    poller.httpStatus_ = static_cast<std::uint32_t>(reply.code);
    poller.body_ = reply.body;
  } catch (const Common::Error& error) {
    TraceLog::Info("Error was thrown from PollDeviceAuthorizationResult:\n%s",
                   GetErrorTextUtf8(error).c_str());
    poller.status_ = DeviceAuthorizationStatus::Failed;
  } catch (const std::exception& error) {
    // The screen waits for the byte below: no exception may leave without it.
    TraceLog::Info("Error was thrown from PollDeviceAuthorizationResult:\n%s", error.what());
    poller.status_ = DeviceAuthorizationStatus::Failed;
  }
  TraceLog::Info("Finished auth polling, status: %d, code: %u, data:\n%s",
                 static_cast<int>(poller.status_), poller.httpStatus_,
                 MaskedReplyBody(poller.body_).c_str());
  const char byte = 's';
  while (write(poller.pipe_[1], &byte, 1) < 0 && errno == EINTR) {
  }
  return 0;
}
