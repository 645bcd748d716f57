// The local-service client's frame: construction, Execute with its reconnect wrapper and
// the reconnect itself, and the stored client credentials.
#include "agentcore/local/osk_client.h"

#include "agentcore/crypto/rsa_key_pair.h"
#include "agentcore/error/error_codes.h"
#include "agentcore/error/osk_log.h"
#include "agentcore/retry/retry_loop.h"

namespace Osk {
namespace {

// Clears the flag, which the reconnect set, on every way out of it.
class ReconnectingScope {
 public:
  // Does not set the flag itself. Create it after winning the exchange in Reconnect; a scope made
  // by the losing thread would clear the winner's flag.
  explicit ReconnectingScope(std::atomic<bool>& flag) : flag_(flag) {}
  ~ReconnectingScope() { flag_.store(false); }
  ReconnectingScope(const ReconnectingScope&) = delete;
  ReconnectingScope& operator=(const ReconnectingScope&) = delete;

 private:
  std::atomic<bool>& flag_;
};

// Tells apart the 401 answers that Execute passes on without refreshing the token.
bool IsDependencyError(const OskErrorException& e) {
  return e.Domain() == "AGENT_CORE" && e.Reason() == "DEPENDENCY_ERROR";
}

}  // namespace

OskClient::OskClient(std::shared_ptr<OskConnection> connection)
    : connection_(std::move(connection)), releaseKeyPair_(&FreeRsaKeyPair) {}

OskClient::~OskClient() { releaseKeyPair_(keyPair_); }

void OskClient::Execute(const std::function<void()>& action, const RetryPolicy& policy) {
  // A null connection is accepted by the constructor and reported here, before the action could
  // use it.
  if (!connection_) {
    throw OskErrorException(Code::kConnectionError, "client is not connected");
  }
  try {
    RunWithRetries(WithReconnect(action), policy, RetryWaits());
  } catch (const OskErrorException& e) {
    // Reached once the retry loop has given up. Other failures go to the caller unchanged.
    if (e.HttpStatus() != 401 || IsDependencyError(e)) throw;
    OskLog(kLogWarning, "refreshing token and try one more time...");
    RefreshToken();
    // Runs bare, with neither retries nor reconnect, so a second 401 reaches the caller instead of
    // starting another refresh. Actions must therefore bear being run several times.
    action();
  }
}

std::function<void()> OskClient::WithReconnect(std::function<void()> action) {
  // Tested when the wrapper is built. The requests a reconnect makes itself come through Execute
  // too, and wrapping them would call Reconnect from within Reconnect.
  if (reconnecting_.load()) return action;
  return [this, action = std::move(action)] {
    try {
      action();
    } catch (const OskErrorException& e) {
      if (e.Code() != Code::kConnectionError) throw;
      if (mode_ == ConnectMode::kNotConnected) {
        OskLog(kLogWarning, "can't reconnect because client is still not connected");
      } else {
        OskLog(kLogWarning, "reconnecting to ostrel after connection error");
        Reconnect();
      }
      // The connection error goes on even after a successful reconnect, so that the retry loop
      // decides by its policy whether the action runs again. If Reconnect throws, its error takes
      // this one's place.
      throw;
    }
  };
}

void OskClient::Reconnect() {
  // Tested and set in one step, so that two threads never both reconnect.
  if (reconnecting_.exchange(true)) {
    throw OskErrorException(Code::kInternalError, "reentrant reconnection attempt");
  }
  const ReconnectingScope scope(reconnecting_);
  // The location is refreshed before the sign-on is repeated, because the connect calls below send
  // their requests through the same connection.
  Execute([this] { connection_->RefreshLocation(); }, GlobalSettings().reconnectPolicy);
  switch (mode_.load()) {
    case ConnectMode::kNotConnected:
      throw OskErrorException(Code::kInternalError,
                              "reconnection for not connected client is impossible");
    case ConnectMode::kSingleSignOn:
      ConnectSingleSignOn();
      break;
    case ConnectMode::kUserPassword:
      // Temporary copies keep the connect's reference parameters from aliasing the members it
      // assigns.
      ConnectUserPassword(std::string(user_), std::string(password_));
      break;
    case ConnectMode::kBearer:
      // The remembered token is presented again.
      ConnectBearer(std::string(bearerToken_));
      break;
    case ConnectMode::kClientCredentials:
      ConnectClientCredentials(std::string(connectClientId_), std::string(connectClientSecret_));
      break;
    case ConnectMode::kKeyPair:
      // Null when no pair was handed over, in which case the connect loads the shared one again.
      ConnectKeyPair(keyPair_);
      break;
  }
}

std::string OskClient::PerformWithRetries(const OskRequest& request) {
  // Overwritten by each run that succeeds, including the extra one after a 401.
  std::string body;
  Execute([&] { body = connection_->PerformRequestForBody(request); },
          SelectRetryPolicy(*this, nullptr));
  return body;
}

std::string OskClient::Exchange(const RequestBuilder& build, bool withToken) {
  std::string body;
  Execute(
      [&] {
        // Fetched inside the action, so that a run after a token refresh or a reconnect builds its
        // request with the new token.
        const std::string token = withToken ? GetCachedAccessToken() : std::string();
        body = connection_->PerformRequestForBody(build(token));
      },
      SelectRetryPolicy(*this, nullptr));
  return body;
}

ClientCredentials OskClient::GetCredentials() {
  // Id and secret are read and replaced under one lock, so a caller can't get the id of one pair
  // with the secret of another.
  std::lock_guard<std::mutex> hold(credentialsMutex_);
  return {clientId_, clientSecret_};
}

void OskClient::SetCredentials(const std::string& clientId, const std::string& clientSecret) {
  std::lock_guard<std::mutex> hold(credentialsMutex_);
  clientId_ = clientId;
  clientSecret_ = clientSecret;
}

}  // namespace Osk
