// The client functions of the plain-function interface that register and unregister, and
// the registration's state.
#include "agentcore/capi/client_calls_impl.h"

namespace {

// The order matters: `server` may be read only once `options` is known to be present. Both
// absences count alike, so the callers answer either with code 1.
bool HasServer(const osk_register_info* options) {
  return options != nullptr && options->server != nullptr;
}

}  // namespace

extern "C" {

osk_error_t* osk_client_register_user_credentials(osk_client_t* client, const char* user,
                                                  const char* password,
                                                  const osk_register_info* options) {
  // HasServer has to pass before the lambda runs, because the lambda dereferences `options`.
  if (client == nullptr || user == nullptr || password == nullptr || !HasServer(options)) {
    return Osk::NullArgumentError();
  }
  // This interface has no TOTP code to pass on.
  return Osk::RunOnClient(*client, [&](Osk::Client& c) {
    c.RegisterUserCredentials(user, password, std::string(), *options);
  });
}

osk_error_t* osk_client_register_token(osk_client_t* client, const char* token,
                                       const osk_register_info* options) {
  if (client == nullptr || token == nullptr || !HasServer(options)) {
    return Osk::NullArgumentError();
  }
  return Osk::RunOnClient(*client, [&](Osk::Client& c) { c.RegisterToken(token, *options); });
}

// Of all the pointers only `user_id` may be absent. The server URL is required in addition to the
// server named in the options, and the two are passed on separately.
osk_error_t* osk_client_register_refresh_token(osk_client_t* client, const char* refresh_token,
                                               const char* client_id, const char* user_id,
                                               const char* server_url,
                                               const osk_register_info* options) {
  if (client == nullptr || refresh_token == nullptr || client_id == nullptr ||
      server_url == nullptr || !HasServer(options)) {
    return Osk::NullArgumentError();
  }
  // An absent user becomes an empty text, since a std::string cannot be built from NULL.
  const std::string user = user_id != nullptr ? user_id : "";
  return Osk::RunOnClient(*client, [&](Osk::Client& c) {
    c.RegisterRefreshToken(refresh_token, client_id, user, server_url, *options);
  });
}

osk_error_t* osk_client_refresh_registration(osk_client_t* client) {
  if (client == nullptr) return Osk::NullArgumentError();
  return Osk::RunOnClient(*client, [](Osk::Client& c) { c.RefreshRegistration(); });
}

osk_error_t* osk_client_is_registered(osk_client_t* client, osk_bool_t* registered) {
  if (client == nullptr || registered == nullptr) return Osk::NullArgumentError();
  // The answer is stored only after IsRegistered has returned. If it throws, `*registered` keeps
  // its old value, so the caller must look at the returned record first.
  return Osk::RunOnClient(*client, [&](Osk::Client& c) { *registered = c.IsRegistered() ? 1 : 0; });
}

osk_error_t* osk_client_registration_get_server_type(osk_client_t* client, osk_server_type* type) {
  if (client == nullptr || type == nullptr) return Osk::NullArgumentError();
  // The client answers a yes-or-no question, which is turned into the numbers of osk_server_type:
  // cloud gives 0, anything else 1.
  return Osk::RunOnClient(*client,
                          [&](Osk::Client& c) { *type = c.RegistrationIsCloud() ? 0 : 1; });
}

// Unlike registration, this takes no options, so no server is checked; user and password are still
// required.
osk_error_t* osk_client_unregister_user_credentials(osk_client_t* client, const char* user,
                                                    const char* password, osk_bool_t force) {
  if (client == nullptr || user == nullptr || password == nullptr) {
    return Osk::NullArgumentError();
  }
  return Osk::RunOnClient(*client, [&](Osk::Client& c) {
    // The empty string fills the same place as the TOTP code in registration. osk_bool_t is a
    // plain byte, so the comparison makes any nonzero value, 2 as well as 1, mean true.
    c.UnregisterUserCredentials(user, password, std::string(), force != 0);
  });
}

osk_error_t* osk_client_unregister_token(osk_client_t* client, const char* token,
                                         osk_bool_t force) {
  if (client == nullptr || token == nullptr) return Osk::NullArgumentError();
  return Osk::RunOnClient(*client, [&](Osk::Client& c) { c.UnregisterToken(token, force != 0); });
}

// The form without credentials: the handle is the only thing that can be absent, and `force` is
// passed on as a bool.
osk_error_t* osk_client_unregister(osk_client_t* client, osk_bool_t force) {
  if (client == nullptr) return Osk::NullArgumentError();
  return Osk::RunOnClient(*client, [&](Osk::Client& c) { c.Unregister(force != 0); });
}

}  // extern "C"
