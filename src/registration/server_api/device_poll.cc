#include <algorithm>

#include "registration/server_api/poll_timer.h"
#include "registration/server_api/server_api.h"
#include "registration/server_api/server_api_impl.h"
#include "registration/web/json_reply.h"
#include "registration/web/web_bodies.h"

namespace {

constexpr const char* kSource = "enterprise/tools/enlister/registration_rest_api/server_api";
// RFC 8628: 5 seconds when the server names no interval, 5 more after each slow_down.
constexpr std::uint32_t kDefaultIntervalMs = 5000;
constexpr std::uint32_t kSlowDownMs = 5000;
// 30 minutes, the lifetime of RFC 8628's own example answer: long enough for a person to
// type the code, short enough that a poll the server never ends does not run for good.
constexpr std::int32_t kDefaultLifetimeS = 1800;
// A wait never reaches the event's "forever".
constexpr std::uint64_t kLongestWaitMs = 0xFFFFFFFEu;

std::uint32_t Capped(std::uint64_t milliseconds) {
  return static_cast<std::uint32_t>(std::min(milliseconds, kLongestWaitMs));
}

// Where the code's lifetime ends on the poll timer's clock. A server that names no lifetime
// (or one of 0 or less) still gets a poll that ends: the code is taken to live
// kDefaultLifetimeS seconds.
class Lifetime {
 public:
  explicit Lifetime(std::int32_t expiresIn)
      : end_(Now() +
             static_cast<std::uint64_t>(expiresIn > 0 ? expiresIn : kDefaultLifetimeS) * 1000) {}

  bool Over() const { return Now() >= end_; }
  // `wait` cut to what is left of the lifetime.
  std::uint32_t Cut(std::uint32_t wait) const {
    const std::uint64_t now = Now();
    return now >= end_ ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(wait, end_ - now));
  }

 private:
  static std::uint64_t Now() { return Registration::PollTimer::Current().NowMilliseconds(); }

  std::uint64_t end_;
};

enum class Next { kPoll, kDone };

// What the poll carries from one answer to the next.
struct PollState {
  Common::Event& stop;
  DeviceAuthorizationStatus& status;
  std::string& accessToken;
  std::uint32_t waitMs;
  Lifetime lifetime;
  bool first = true;
};

// Another poll after a wait on the stop event, unless the event was set or the code's
// lifetime is over.
Next WaitForNextPoll(PollState& state) {
  if (state.lifetime.Over()) {
    state.status = DeviceAuthorizationStatus::Expired;
    return Next::kDone;
  }
  if (Registration::PollTimer::Current().WaitForStop(state.stop,
                                                     state.lifetime.Cut(state.waitMs))) {
    state.status = DeviceAuthorizationStatus::Stopped;
    return Next::kDone;
  }
  if (state.lifetime.Over()) {
    state.status = DeviceAuthorizationStatus::Expired;
    return Next::kDone;
  }
  return Next::kPoll;
}

// What the "error" of a 400 answer leads to.
Next OnRefusal(const std::string& error, PollState& state) {
  if (error == "authorization_pending") return WaitForNextPoll(state);
  if (error == "slow_down") {
    state.waitMs = Capped(std::uint64_t{state.waitMs} + kSlowDownMs);
    return WaitForNextPoll(state);
  }
  if (error == "expired_token" || (error == "invalid_request" && !state.first)) {
    state.status = DeviceAuthorizationStatus::Expired;
  }
  return Next::kDone;
}

// What one answer of the token endpoint leads to.
Next OnAnswer(const Http::TransportResult& result, PollState& state,
              const Common::ErrorSite& site) {
  Json::Value root;
  std::string errors;
  const bool json = Registration::ReadJson(BytesToString(result.body), root, errors);
  if (result.status == 200) {
    if (!json) throw Common::Error(Registration::kJsonParseError, errors.c_str(), site);
    state.accessToken =
        Registration::ReadJsonValues([&] { return root["access_token"].asString(); }, site);
    state.status = DeviceAuthorizationStatus::Succeeded;
    return Next::kDone;
  }
  if (result.status != 400 || !json) return Next::kDone;
  return OnRefusal(Registration::ReadJsonValues([&] { return root["error"].asString(); }, site),
                   state);
}

}  // namespace

ServerApiResponse PollDeviceAuthorizationResult(
    RegistrationServerApi& api, const std::string& clientId, const std::string& deviceCode,
    std::int32_t interval, std::int32_t expiresIn, Common::Event& stop,
    DeviceAuthorizationStatus& status, std::string& accessToken) {
  status = DeviceAuthorizationStatus::Failed;
  if (api.TokenEndpoint().empty()) {
    const ServerApiResponse metadata = GetAuthorizationServerMetadata(api);
    if (metadata.code < 200 || metadata.code > 299) return metadata;
  }
  const char* function = "PollDeviceAuthorizationResult";
  const std::unique_ptr<Http::Transport> transport =
      MakeEndpointTransport(api, api.TokenEndpoint(), function);
  const Http::TransportRequest request =
      FormRequest(FormBody({{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                            {"device_code", deviceCode},
                            {"client_id", clientId}}));
  const std::uint32_t waitMs =
      interval > 0 ? Capped(static_cast<std::uint64_t>(interval) * 1000) : kDefaultIntervalMs;
  PollState state{stop, status, accessToken, waitMs, Lifetime(expiresIn)};
  for (;; state.first = false) {
    const Http::TransportResult result = transport->Post(request);
    if (OnAnswer(result, state, MV_SITE(function)) == Next::kDone) {
      return MakeServerApiResponse(result);
    }
  }
}
