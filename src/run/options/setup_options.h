// The values of the setup program's options, filled by ParseSetupOptions from the command
// line and the options file, and the program's identity that option messages and the
// usage text show. Flags are only ever set by parsing; a text or integer option takes the
// value of its last occurrence.
//
//   if (Options().autoMode) TraceLog::Info("Unattended install mode.");
//   const TextOption& bundle = Options().packagesBundle;   // absent when not given
#pragma once

#include <optional>
#include <string>

using TextOption = std::optional<std::string>;

struct SetupOptions {
  int version = 0;
  int productInfo = 0;
  int blkshotList = 0;
  int fsGuardList = 0;
  int componentsList = 0;
  int autoMode = 0;
  int skipPrereqCheck = 0;
  int forceWeakBlkshot = 0;
  int forceWeakFsGuard = 0;
  int forceSystemRpmDb = 0;
  int skipSvcStart = 0;
  int strict = 0;
  int nodeps = 0;
  int uninstall = 0;  // --uninstall and --purge
  int noPurge = 0;
  int disableNativeShared = 0;
  int debug = 0;
  int autoUpdate = 0;
  int remoteInstall = 0;
  TextOption tmpDir;
  TextOption id;
  TextOption ud;
  TextOption ssl;
  TextOption port;
  int skipTmsVersionCheck = 0;
  int skipRegistration = 0;
  TextOption zorat;
  TextOption login;
  TextOption password;
  TextOption token;
  TextOption tenant;
  int registerWithCredentials = 0;
  TextOption tmsAddress;
  TextOption tmsLogin;
  TextOption tmsPassword;
  TextOption enrollmentToken;
  TextOption regTransport;
  TextOption regTransportPinnedPublicKey;
  int dms = 0;
  TextOption httpProxyHost;
  int httpProxyPort = 0;
  TextOption httpProxyLogin;
  TextOption httpProxyPassword;
  TextOption packagesBundle;
  TextOption language;
  TextOption optionsFile;
  int allowExperimentalFsGuard = 0;
  int forceFsGuard = 0;
  int disableFsGuard = 0;
  int skipTvblkUnload = 0;
  int fipsMode = -1;  // below 0: decided at run time

  // Run-wide decision of the option checks: whether device authorization may be offered.
  int oauth2Allowed = 1;
};

// The process-wide option values.
SetupOptions& Options();

// How the program was started: the invoked name is the base name of argv[0] as started,
// the program name the same without a trailing ".inst" (used in usage and option error
// messages), the program path argv[0] resolved (or as given).
struct ProgramIdentity {
  std::string invokedName;
  std::string programName;
  std::string programPath;
};
ProgramIdentity& Program();
