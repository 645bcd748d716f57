// What the run decides once before signing: whether Secure Boot is on, the CentOS 7 shim
// workaround and the Oracle Linux UEK exception; and the small helpers of the area.
#include <sys/stat.h>

#include <optional>
#include <string>

#include "core/base/run_value.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "core/linux/system_paths.h"
#include "files/linux/find_executable.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "kmod/secureboot/secure_boot_impl.h"
#include "kmod/secureboot/secure_boot_utils.h"
#include "kmod/uefi/boot_order.h"
#include "run/detect/system_detect.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"

namespace {

// Finds out from mokutil, rpm, the firmware and the detected system whether signing applies, and
// remembers each decision for the run. The functions that ask the tools do so on every call; the
// three at the end store the first answer in an optional, which the function given to RunValue
// empties. Signing asks them in a fixed order, Secure Boot, then the shim, then the UEK exception,
// and stops at the first one that rules it out. The small helpers at the top also serve the
// enrolment and key steps.
constexpr const char* kSource = "kmod/secureboot/secure_boot_state";
constexpr std::uint32_t kKeyError = 0x2E40003;
// Oracle Linux UEK kernels from 5.0 on carry their own signing rules.
constexpr std::uint32_t kLastKernelBeforeUek5 = 0x4FFFF;

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

namespace SecureBootUtils {
namespace Impl {

const std::string& KeyDir() { return Common::GetSystemPath(Common::SystemPath::kSecureBootKeyDir); }

std::string KeyFile(const char* name) { return KeyDir() + "/" + name; }

void LogKeyError(const char* text, const Common::ErrorSite& site) {
  TraceLog::ErrorDump(Common::Error(kKeyError, text, site));
}

std::string Mokutil() { return FindExecutable("mokutil"); }

// The command line carries shell syntax such as LANG=C and 2>&1, so callers quote every path in it
// themselves.
int RunCaptured(const std::string& command, std::string& output) {
  return Common::CommandRunner::Current().Run(command, {}, &output);
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace Impl

bool IsSecureBootEnabledByMokutil() {
  const std::string mokutil = Impl::Mokutil();
  if (mokutil.empty()) return false;
  std::string output;
  const int status =
      Impl::RunCaptured("LANG=C " + ShellQuote(mokutil) + " --sb-state 2>&1", output);
  // Both conditions are needed: a failing mokutil or any other wording counts as off.
  return status == 0 && Impl::Contains(output, "SecureBoot enabled");
}

bool FixCentos7ShimMokManager() {
  const std::string dir = Common::GetSystemPath(Common::SystemPath::kCentosEfiDir);
  const std::string shim = dir + "/mmx64.efi";
  const std::string manager = dir + "/MokManager.efi";
  if (!Exists(shim)) return true;
  std::string output;
  // The copy is made only when rpm names exactly this shim build as the owner and MokManager.efi
  // is absent, so an existing manager is not overwritten. A failing rpm query also means that
  // there is nothing to do.
  if (Impl::RunCaptured("LANG=C rpm -qf " + ShellQuote(shim), output) != 0 ||
      !Impl::Contains(output, "shim-x64-12-1.el7.centos.x86_64") || Exists(manager)) {
    return true;
  }
  std::string ignored;
  // The exit code of cp is the whole result; false here makes signing stop with ShimFixFailed.
  return Impl::RunCaptured("cp " + ShellQuote(shim) + " " + ShellQuote(manager), ignored) == 0;
}

}  // namespace SecureBootUtils

namespace SecureBootUtils::Impl {

namespace {

std::optional<bool> g_secureBoot;
std::optional<bool> g_shimFixed;
std::optional<bool> g_uekException;
const Common::RunValue kDecisions([] {
  g_secureBoot.reset();
  g_shimFixed.reset();
  g_uekException.reset();
});

}  // namespace

// Secure Boot as mokutil reports it, else as the firmware does; with Secure Boot on and
// no mokutil the run cannot sign and ends.
bool do_sb_state() {
  if (g_secureBoot) return *g_secureBoot;
  // An installed mokutil has the last word, even when it reports off; the firmware is asked only
  // when mokutil is absent.
  if (!Mokutil().empty()) {
    g_secureBoot = IsSecureBootEnabledByMokutil();
  } else if (Uefi::IsSecureBootEnabled()) {
    LogKeyError("mokutil is not found, it is required for kernel modules sign",
                MV_SITE("do_sb_state"));
    // Leaves by an exception, so the optional is still empty but the dereference at the end is not
    // reached.
    RaiseFatalMessage(GetMessageStringW(MSG_MOKUTIL_NOT_FOUND));
  } else {
    g_secureBoot = false;
  }
  return *g_secureBoot;
}

bool do_fix_centos7_bug() {
  if (!g_shimFixed) {
    g_shimFixed = FixCentos7ShimMokManager();
    // The failure is logged once per run, because a stored false skips this block, yet every later
    // module still gets false.
    if (!*g_shimFixed) {
      LogKeyError("Cannot apply CentOS 7 shim bug workaround", MV_SITE("do_fix_centos7_bug"));
    }
  }
  return *g_shimFixed;
}

bool IsUserSignedUekKernel() {
  if (!g_uekException) {
    const char* id = GetDetectedSystemName();
    // A system that was not recognised counts as Oracle Linux 8 here, which leaves the decision to
    // the kernel's version and release name.
    const bool oracle8 = id == nullptr || std::string(id) == "oraclelinuxserver8";
    // The version code has one byte each for the minor and patch numbers: 5.0.0 is 0x50000 and
    // passes, while 4.18.0 is 0x41200 and does not.
    g_uekException = oracle8 && GetKernelVersionCode() > kLastKernelBeforeUek5 &&
                     GetKernelRelease().find("uek") != std::string::npos;
  }
  return *g_uekException;
}

}  // namespace SecureBootUtils::Impl
