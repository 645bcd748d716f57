/*
 * Points the OpenSSL configuration of each component directory at the variant for the chosen mode,
 * and adds version links beside libpcs_io.so. SetupOpenSslForComponents handles one directory
 * completely, link first and then the provider in FIPS mode, before it turns to the next, and
 * stores the mode last. A Common::Error from the provider installation or from storing the mode is
 * logged and leaves as a FatalError with a localized text. LinkPcsLibraries works independently of
 * this.
 */
#include "setup/install/component_files.h"

#include <unistd.h>

#include <cstdlib>

#include "config/registry/reg_mount.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "core/linux/system_paths.h"
#include "core/processor/processor_string.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/product/product_dirs.h"
#include "run/support/command_runner.h"
#include "run/util/setup_utils.h"
#include "setup/install/fips_install.h"
#include "setup/install/fips_setting.h"
#include "setup/install/machine_setup.h"
#include "setup/install/openssl_names.h"

namespace {

[[noreturn]] void RaiseFipsInitFailed(std::uint32_t code) {
  FatalError error;
  error.Format(
      "%s", FormatStringANum(LocalText(GetMessageStringW(MSG_FIPS_INIT_FAILED), 0), code).c_str());
  throw error;
}

// The file the registry's error names (the path of the file that was to be written), else
// the machine's registry directory.
std::string FipsSettingPlace(const Common::Error& error) {
  // Goes from the outermost error inward through its reasons and takes the first path that is not
  // empty, at each level the narrow one before the wide one.
  for (Common::Error e = error; e; e = e.Reason()) {
    const char* narrow = e.FindNarrow("path");
    if (narrow != nullptr && *narrow != '\0') return narrow;
    const char16_t* wide = e.FindWide("path");
    if (wide != nullptr && *wide != u'\0') return ToLocalMultibyte(Processor::String(wide)).get();
  }
  return ToLocalMultibyte(Processor::String(Common::Registry::MachineDirectory())).get();
}

// A mode that cannot be stored names the write that failed, not only its code.
[[noreturn]] void RaiseFipsSettingNotSaved(const Common::Error& error) {
  const std::string place = FipsSettingPlace(error);
  // Owns the converted text, so it has to live until Format has used the pointer.
  const std::unique_ptr<char[]> reason = ToLocalMultibyte(Processor::String(error.Message()));
  FatalError fatal;
  fatal.Format("%s", FormatTextArgs2(LocalText(GetMessageStringW(MSG_FIPS_SETTING_NOT_SAVED), 0),
                                     place.c_str(), reason.get())
                         .c_str());
  throw fatal;
}

void InstallFipsProvider(const std::string& dir, const std::string& link) {
  std::string command;
  std::string output;
  int result = 0;
  try {
    // The last three arguments are filled also when the command fails, but they are logged below
    // only after success.
    RunFipsInstall(dir, &command, &result, &output);
  } catch (const Common::Error& error) {
    TraceLog::Info("An attempt to enable FIPS mode for the module \"%s\" has failed.", dir.c_str());
    TraceLog::Info("Error was thrown from RunFipsInstall:\n%s", GetErrorTextUtf8(error).c_str());
    // Takes back the link just made, so this directory does not keep a FIPS configuration whose
    // provider was not set up. Links in directories handled earlier stay.
    unlink(link.c_str());
    // Does not return, so the success messages below are not reached. A command that ran and
    // failed brings the code 0x30A0001 here, not its own exit code.
    RaiseFipsInitFailed(error.Code());
  }
  TraceLog::Info("FIPS mode has enabled successfully for module \"%s\".", dir.c_str());
  TraceLog::Info("Command: \"%s\" was executed with result: \"%d\". Output: \"%s\".",
                 command.c_str(), result, output.c_str());
}

void PersistFipsMode(bool fipsMode) {
  try {
    if (fipsMode) {
      PersistFipsModeEnabled();
    } else {
      PersistFipsModeDisabled();
    }
  } catch (const Common::Error& error) {
    TraceLog::Info("%s", GetErrorTextUtf8(error).c_str());
    RaiseFipsSettingNotSaved(error);
  }
}

}  // namespace

std::vector<std::string> OpenSslComponentDirs() {
  const std::string& lib = Common::GetSystemPath(Common::SystemPath::kLibDir);
  return {lib + "/Tolvane/KeepAndMend/Common", lib + "/Tolvane/HPS", lib + "/Tolvane/RemoteInstall",
          Common::GetSystemPath(Common::SystemPath::kAgentHome) + "/lib"};
}

void SetupOpenSslForComponents(bool fipsMode) {
  const std::string linkName = OpenSslConfigName();
  const std::string targetName = fipsMode ? OpenSslFipsConfigName() : OpenSslNoFipsConfigName();
  const std::string libraries = GetSystemLibsDir() + "/" + GetRuntimeLibsVersion();
  // Replaces any earlier value for this whole process. It is set before the loop so that the
  // openssl commands started there can inherit it.
  setenv("LD_LIBRARY_PATH", libraries.c_str(), 1);
  for (const std::string& dir : OpenSslComponentDirs()) {
    const std::string link = dir + "/" + linkName;
    // The link has to exist before the provider is installed, because the failure path removes it
    // by this name.
    CreateSymlink(dir + "/" + targetName, link);
    if (fipsMode) InstallFipsProvider(dir, link);
  }
  // Reached only when no directory failed, so FIPS mode is not recorded as enabled after a failed
  // setup. Without FIPS mode the setting is written as well, as disabled.
  PersistFipsMode(fipsMode);
}

void LinkPcsLibraries(const std::string& suffix) {
  const std::string library = GetFamilyCommonDir() + "/libpcs_io.so";
  if (access(library.c_str(), R_OK) != 0) {
    TraceLog::Info("No %s file, symlink for libprlcommon is not required", library.c_str());
    return;
  }
  // The target has no directory and is therefore resolved beside the link: the suffix "4" gives
  // libpcs_io.so.4 pointing to libpcs_io.so in the same directory.
  CreateSymlink("libpcs_io.so", library + "." + suffix);
}
