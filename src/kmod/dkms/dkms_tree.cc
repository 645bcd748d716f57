// The module's dkms tree: the precompiled tarball loaded into it and the test for a build
// of the running kernel; the helpers the dkms steps share.
#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "core/error/error.h"
#include "core/linux/system_paths.h"
#include "files/linux/shell_quote.h"
#include "kmod/commands/kmod_commands.h"
#include "kmod/dkms/dkms_impl.h"
#include "kmod/dkms/dkms_install.h"
#include "run/detect/system_detect.h"
#include "run/display/placeholder_text.h"
#include "run/log/trace_log.h"
#include "run/product/product_dirs.h"

namespace {

constexpr std::uint32_t kKernelModuleError = 0x2E40002;

// For name "fsguard" and version "1.2-3" the file is kernel_modules/fsguard-1.2-3-all.tar.gz under
// the product's library directory. The result is unquoted, so it has to pass through ShellQuote
// before it goes into a command.
std::string TarballPath(const char* name, const char* version) {
  return GetProductLibDir() + "/kernel_modules/" + name + "-" + version + "-all.tar.gz";
}

}  // namespace

namespace Dkms {

// The path ends in a slash, so a subdirectory name can be appended directly.
std::string ModuleTree(const char* name, const char* version) {
  return Common::GetSystemPath(Common::SystemPath::kDkmsTree) + "/" + name + "/" + version + "/";
}

// The string ends right after the quoted version, so anything a caller appends must begin with a
// space. LANG=C keeps the tool's output untranslated.
std::string Command(const char* action, const char* name, const char* version) {
  return std::string("LANG=C /usr/sbin/dkms ") + action + " -m " + ShellQuote(name) + " -v " +
         ShellQuote(version);
}

void RaiseAndShow(const std::string& text, const Common::ErrorSite& site) {
  ShowKernelModuleError(Common::Error(kKernelModuleError, text.c_str(), site));
}

std::string Text(const char16_t* message, const std::string& a, const std::string& b) {
  return FormatTextArgs2(CatalogueUtf8(message).c_str(), a.c_str(), b.c_str());
}

}  // namespace Dkms

bool LoadModuleTarball(const char* name, const char* version) {
  // Standard error is folded into the stream read below, so the tool's complaints reach the trace
  // log too.
  const std::string command = "LANG=C /usr/sbin/dkms ldtarball --force --archive " +
                              ShellQuote(TarballPath(name, version)) + " 2>&1";
  std::unique_ptr<CommandOutput> output = LaunchCommand(command);
  if (output == nullptr) return false;
  std::string text;
  // The output is read to its end and logged before Close, whose result alone decides success; the
  // text itself is not examined.
  for (std::string line; output->ReadLine(line, 4096);) text += line;
  TraceLog::Info("%s", text.c_str());
  return output->Close() == 0;
}

// A build counts as found when the module's tree has an entry named exactly like the running
// release. With release "5.14.0-70.el9.x86_64", an entry "5.14.0-70.el9" is skipped. Only the name
// is compared; the entry's contents are not looked at.
bool FindPrecompiledModule(const char* name, const char* version) {
  const std::string release = GetKernelRelease();
  if (release.empty()) {
    TraceLog::Warning("Uname failed. Cannot continue.");
    return false;
  }
  const std::string tree = Dkms::ModuleTree(name, version);
  // The tarball is loaded only when the tree cannot be entered. A tree that is already there is
  // searched as it stands, whichever kernels it holds.
  if (access(tree.c_str(), X_OK) != 0 && !LoadModuleTarball(name, version)) {
    TraceLog::Warning("Cannot load tarball %s, %s, %s", release.c_str(), name, version);
    return false;
  }
  // The deleter closes the directory on both the found and the not found return, and is not run
  // for a null handle.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(tree.c_str()), &closedir);
  if (dir == nullptr) {
    TraceLog::Warning("Cannot open %s", tree.c_str());
    return false;
  }
  while (const dirent* entry = readdir(dir.get())) {
    if (release == entry->d_name) {
      TraceLog::Info("Precompiled binary module '%s' for kernel '%s' found: '%s'", name,
                     release.c_str(), entry->d_name);
      return true;
    }
    TraceLog::Info("Precompiled binary module '%s' for kernel '%s' skip: '%s'", name,
                   release.c_str(), entry->d_name);
  }
  TraceLog::Info("Precompiled binary module '%s' for kernel '%s' not found", name, release.c_str());
  return false;
}
