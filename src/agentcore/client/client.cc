/*
 * Holds what all agent-core clients share: the cached access token, the choice of a retry policy,
 * the release of records built with new[], and tests that tell kinds of errors apart. StoreToken
 * fills the cache, and GetCachedAccessToken hands the token out or calls the virtual RefreshToken
 * when too little of its life remains. The token fields are guarded by tokenMutex_; the retry
 * policy has no lock.
 */
#include "agentcore/client/client.h"

#include <chrono>
#include <cstring>

#include "agentcore/error/osk_log.h"

namespace Osk {
namespace {

constexpr std::int64_t kRefreshMarginNs = 30'000'000'000;

}  // namespace

void FreeUnitEnvironment(UnitEnvironment* environment) {
  if (environment == nullptr) return;
  delete[] environment->workingDirectory;
  delete[] environment->libraryDirectory;
  delete[] environment->logDirectory;
  delete[] environment->tempDirectory;
  delete[] environment->configDirectory;
  delete environment;
}

void FreeEnrollmentInfo(EnrollmentInfo* info) {
  if (info == nullptr) return;
  delete[] info->server;
  delete info;
}

std::int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Client::StoreToken(const AccessToken& token) {
  std::lock_guard<std::mutex> hold(tokenMutex_);
  tokenType_ = token.tokenType;
  accessToken_ = token.accessToken;
  expiryNs_ = token.expiryNs;
}

std::string Client::GetCachedAccessToken() {
  {
    std::lock_guard<std::mutex> hold(tokenMutex_);
    // A token with exactly 30 s left is still returned; one nanosecond less leads to a refresh.
    if (expiryNs_ >= SteadyNowNs() + kRefreshMarginNs) return accessToken_;
  }
  // The lock is released before this point because the mutex is not recursive: a refresh that
  // caches its token through StoreToken would otherwise deadlock.
  OskLog(kLogDebug, "token has expired, try to refresh...");
  return RefreshToken();
}

void Client::SetRetryPolicy(std::uint32_t timeLimitMs, osk_retry_callback_t callback,
                            void* context) {
  retryPolicy_.timeLimitMs = timeLimitMs;
  retryPolicy_.callback = callback != nullptr ? RetryPolicy::Decision(callback) : nullptr;
  retryPolicy_.context = context;
}

const RetryPolicy& SelectRetryPolicy(const Client& client, const OskRequest* request) {
  if (request != nullptr && request->retryPolicy.IsSet()) return request->retryPolicy;
  if (client.OwnRetryPolicy().IsSet()) return client.OwnRetryPolicy();
  const OskGlobalSettings& settings = GlobalSettings();
  if (settings.defaultRetryPolicy.IsSet()) return settings.defaultRetryPolicy;
  // The last choice is returned without asking IsSet(). The reference points into the request, the
  // client or the settings, so its owner must outlive its use.
  return settings.reconnectPolicy;
}

char* DupCString(const std::string& text) {
  char* copy = new char[text.size() + 1];
  // The extra byte is the terminating NUL that c_str() guarantees.
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

bool IsInvalidClientError(const OskErrorException& exception) {
  return exception.HttpStatus() == 401 &&
         (exception.Reason() == "InvalidClient" || exception.Reason() == "INVALID_CLIENT");
}

bool IsAgentCoreError(const OskErrorException& exception) {
  return exception.HttpStatus() != 401 && exception.Domain() == "AGENT_CORE";
}

}  // namespace Osk
