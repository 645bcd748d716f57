/*
 * Maps the wide set of parsed options to three narrower records, each built from the values that
 * stand at the moment of the call. The functions read nothing but their argument and keep no
 * state.
 */
#include "setup/records/option_records.h"

std::optional<HttpProxySettings> GetUserProxySettings(const SetupOptions& options) {
  // Without a host there is no proxy at all: a port, login or password given alone is ignored.
  if (!options.httpProxyHost) return std::nullopt;
  HttpProxySettings proxy;
  proxy.host = *options.httpProxyHost;
  // A port of 0 leaves the record's default in place, while 3128 would replace it.
  if (options.httpProxyPort != 0) proxy.port = options.httpProxyPort;
  proxy.login = options.httpProxyLogin.value_or("");
  proxy.password = options.httpProxyPassword.value_or("");
  return proxy;
}

Registration::RegistrationOptions RegistrationOptionsOf(const SetupOptions& options) {
  Registration::RegistrationOptions record;
  record.zorat = options.zorat;
  record.login = options.login;
  record.password = options.password;
  record.token = options.token;
  record.tenant = options.tenant;
  record.enrollmentToken = options.enrollmentToken;
  record.oauth2Allowed = options.oauth2Allowed != 0;
  record.tmsAddress = options.tmsAddress;
  record.tmsLogin = options.tmsLogin;
  record.tmsPassword = options.tmsPassword;
  record.regTransport = options.regTransport;
  record.regTransportPinnedPublicKey = options.regTransportPinnedPublicKey;
  return record;
}

KernelModuleOptions KernelModuleOptionsOf(const SetupOptions& options) {
  KernelModuleOptions record;
  record.forceWeakBlkshot = options.forceWeakBlkshot != 0;
  record.forceWeakFsGuard = options.forceWeakFsGuard != 0;
  // Disable and force are passed on independently; both can be true here, and no precedence is
  // settled.
  record.fsguard.disable = options.disableFsGuard != 0;
  record.fsguard.force = options.forceFsGuard != 0;
  record.fsguard.allowExperimental = options.allowExperimentalFsGuard != 0;
  return record;
}
