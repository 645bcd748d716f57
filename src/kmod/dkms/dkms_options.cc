// The distribution's extra dkms arguments: the kernel configuration from /boot, no
// cleaning of the kernel tree, and the prepared kernel source tree of SUSE systems.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "files/linux/shell_quote.h"
#include "kmod/dkms/dkms_impl.h"
#include "kmod/dkms/dkms_install.h"
#include "resource/string_resource.h"
#include "run/detect/system_detect.h"
#include "run/log/trace_log.h"

namespace {

constexpr const char* kSource = "kmod/dkms/dkms_options";

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

bool LinkStatus(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool Accessed(const std::string& path) {
  if (access(path.c_str(), F_OK) != 0) return false;
  TraceLog::Info("kernel sources: '%s' is accessed", path.c_str());
  return true;
}

// "--config <file> " with the running kernel's configuration in /boot, when there is one.
void AppendBootConfig(const std::string& release, std::string& options) {
  if (release.empty()) return;
  const std::string boot = Common::GetSystemPath(Common::SystemPath::kBootDir);
  std::string config = boot + "/config-" + release;
  if (!Exists(config)) config = boot + "/vmlinuz.config";
  if (Exists(config)) options += "--config " + ShellQuote(config) + " ";
}

// The kernel source tree a SUSE build needs: the build tree when it holds the symbol
// versions and the generated configuration, else the source tree with a link to the
// build tree's symbol versions. False (the user told why) when there is none.
bool getPreparedSuseKernelSourcePath(const std::string& release, std::string& dir) {
  if (release.empty()) {
    Dkms::RaiseAndShow("System call uname failed", MV_SITE("getPreparedSuseKernelSourcePath"));
    return false;
  }
  const std::string base = Common::GetSystemPath(Common::SystemPath::kLibModules) + "/" + release;
  const std::string build = base + "/build/";
  if (LinkStatus(build)) {
    TraceLog::Info("kernel sources: in '%s'", build.c_str());
    if (Accessed(build + "Module.symvers") && Accessed(build + "include/generated/autoconf.h")) {
      TraceLog::Info("Use kernel sources dir as '%s'", build.c_str());
      dir = build;
      return true;
    }
  }
  const std::string source = base + "/source/";
  if (!LinkStatus(source)) {
    TraceLog::Error("Cannot get kernel sources: lstat failed on '%s'", source.c_str());
    Dkms::RaiseAndShow(Dkms::Text(GetMessageStringW(MSG_KERNEL_SOURCE_DIR_MISSING), source,
                                  FindStringResourceUtf8("kernel_sources_kb_url", "")),
                       MV_SITE("getPreparedSuseKernelSourcePath"));
    return false;
  }
  const std::string symvers = base + "/build/Module.symvers";
  if (access(symvers.c_str(), F_OK) != 0) {
    TraceLog::Error("Cannot get kernel sources: '%s' not accessed", symvers.c_str());
    Dkms::RaiseAndShow(Dkms::Text(GetMessageStringW(MSG_KERNEL_SYMVERS_MISSING), symvers),
                       MV_SITE("getPreparedSuseKernelSourcePath"));
    return false;
  }
  const std::string link = base + "/source/Module.symvers";
  if (symlink(symvers.c_str(), link.c_str()) != 0 && errno != EEXIST) {
    Dkms::RaiseAndShow(Dkms::Text(GetMessageStringW(MSG_CANT_MAKE_SYMLINK), link, symvers),
                       MV_SITE("getPreparedSuseKernelSourcePath"));
    return false;
  }
  dir = source;
  return true;
}

}  // namespace

bool GetDkmsExtraOptions(std::string& options) {
  const std::string release = GetKernelRelease();
  if (TestDefConfigFlag(LV_CONFIG_FROM_BOOT)) AppendBootConfig(release, options);
  if (TestDefConfigFlag(LV_DKMS_NO_CLEAN_KERNEL)) options += "--no-clean-kernel ";
  if (TestDefConfigFlag(LV_KERNEL_SRC_IN_SOURCE)) {
    std::string dir;
    if (!getPreparedSuseKernelSourcePath(release, dir)) return false;
    options += "--kernelsourcedir " + ShellQuote(dir) + " ";
  }
  return true;
}
