/*
 * Checks parsed option values against each other and fills in those that follow from others. A
 * contradiction ends in a fatal message, so the first one found is the one reported. The functions
 * share no state except the SetupOptions passed in, which makes their order matter: a forced
 * auto-update reaches autoMode only if ApplyOptionRules runs afterwards.
 */
#include "run/options/option_rules.h"

#include <cstring>
#include <string_view>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/options/setup_options.h"

namespace {

void CheckConflictsWith(const SetupOptions& o, const char* tokenOption) {
  if (o.registerWithCredentials) RaiseOptionConflict("--register-with-credentials", tokenOption);
  if (o.login) RaiseOptionConflict("--login", tokenOption);
  if (o.password) RaiseOptionConflict("--password", tokenOption);
}

// With both tokens given, the first branch reports the pair, so the second handles an enrollment
// token alone.
void CheckCredentialConflicts(const SetupOptions& o) {
  if (o.token) {
    CheckConflictsWith(o, "--token");
    if (o.enrollmentToken) RaiseOptionConflict("--token", "--enrollment-token");
  } else if (o.enrollmentToken) {
    CheckConflictsWith(o, "--enrollment-token");
  }
}

// Only ever clears oauth2Allowed. A token leaves it alone unless automatic mode is on; without a
// token, automatic mode or any credential option clears it.
void DecideDeviceAuthorization(SetupOptions& o) {
  if (o.token || o.enrollmentToken) {
    if (o.autoMode) o.oauth2Allowed = 0;
  } else if (o.registerWithCredentials || o.autoMode || o.login || o.password) {
    o.oauth2Allowed = 0;
  }
}

bool IsUnpinnedTransport(std::string_view t) {
  return t == "https" || t == "https-ca-system" || t == "https-ca-bundle";
}

}  // namespace

void RaiseOptionConflict(const char* first, const char* second) {
  RaiseFatalMessage(GetMessageStringW(MSG_OPTIONS_MUTUALLY_EXCLUSIVE), first, second);
}

void ApplyOptionRules(SetupOptions& o) {
  if (o.autoUpdate) o.autoMode = o.autoUpdate;
  // --purge satisfies this too, because its table row sets the same uninstall field.
  if (o.noPurge && !o.uninstall) RaiseFatalMessage(GetMessageStringW(MSG_NO_PURGE_NEEDS_UNINSTALL));
  CheckCredentialConflicts(o);
  DecideDeviceAuthorization(o);
}

void CheckProxyOptions(const SetupOptions& o) {
  if (!o.httpProxyHost && (o.httpProxyPort != 0 || o.httpProxyLogin || o.httpProxyPassword)) {
    RaiseFatalMessage(GetMessageStringW(MSG_HTTP_PROXY_HOST_MISSING));
  }
}

void CheckRegistrationTransport(SetupOptions& o) {
  const bool pinnedKey = o.regTransportPinnedPublicKey.has_value();
  // Must precede the return below, or a key given alone would leave the transport unset.
  if (!o.regTransport && pinnedKey) o.regTransport = "https-pinned-public-key";
  if (!o.regTransport) return;
  const std::string_view transport = *o.regTransport;
  if (!IsUnpinnedTransport(transport) && transport != "https-pinned-public-key") {
    RaiseFatalMessage(GetMessageStringW(MSG_OPT_REG_TRANSPORT));
  }
  // Key and transport must agree both ways: a key with "https" fails, and so does
  // "https-pinned-public-key" without a key.
  if ((pinnedKey && IsUnpinnedTransport(transport)) ||
      (transport == "https-pinned-public-key" && !pinnedKey)) {
    RaiseFatalMessage(GetMessageStringW(MSG_OPT_REG_TRANSPORT_PINNED_KEY));
  }
}

void ForceAutoUpdateByName(SetupOptions& o, const char* invokedName) {
  if (o.autoUpdate || invokedName == nullptr) return;
  if (std::strcmp(invokedName, "linux_agent.inst") != 0) return;
  TraceLog::Warning("Forcing auto-update mode because of installer name \"%s\".", invokedName);
  o.autoUpdate = 1;
}
