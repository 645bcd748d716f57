// "dkms install" for one kernel-module package, and what is done about each of dkms's
// answers: an earlier install or build removed, the precompiled tarball loaded, a build
// offered and run. Each of these is done at most once a call, so the attempts end.
#include "kmod/dkms/dkms_install.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "core/text/utf.h"
#include "files/linux/shell_quote.h"
#include "files/util/file_io.h"
#include "files/util/file_utils.h"
#include "kmod/commands/kmod_commands.h"
#include "kmod/dkms/dkms_impl.h"
#include "kmod/modules/kernel_modules.h"
#include "kmod/prereq/build_prerequisites.h"
#include "resource/string_resource.h"
#include "run/detect/system_detect.h"
#include "run/display/local_text.h"
#include "run/display/notices.h"
#include "run/display/placeholder_text.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/operator/status_window.h"
#include "run/product/product_dirs.h"

namespace {

constexpr const char* kSource = "kmod/dkms/dkms_install";

// kNextAttempt makes Install run the whole attempt again; the other two end its loop.
enum class Outcome { kNextAttempt, kInstalled, kFailed };

// The one-shot marks of a call.
struct Marks {
  // Shared by both cleanups, the dkms uninstall and the removal of a build directory, so a call
  // does one of them at most.
  bool earlierRemoved = false;
  bool tarballLoaded = false;
  // Set once the question has been dealt with, but already before it under LV_MANUAL, where it
  // also selects the unattended answer.
  bool buildOffered = false;
};

struct Module {
  // Both pointers are borrowed from the caller of install_kernel_module and must stay valid until
  // it returns.
  const char* name;
  const char* version;
  std::string release;
};

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

const std::string& Path(Common::SystemPath which) { return Common::GetSystemPath(which); }

// A catalogue text for the screen, with "{0}" and "{1}" filled.
std::string Shown(MessageId message, const std::string& a = "", const std::string& b = "") {
  return FormatTextArgs2(LocalText(GetMessageStringW(message), kNoFitting), a.c_str(), b.c_str());
}

std::string OkButton() { return LocalText(GetMessageStringW(MSG_UI_OK), kNoFitting); }

Outcome InstallationFailed() {
  Dkms::RaiseAndShow(Dkms::Text(GetMessageStringW(MSG_KMOD_INSTALLATION_FAILED),
                                FindStringResourceUtf8("support_url", "")),
                     MV_SITE("install_kernel_module"));
  return Outcome::kFailed;
}

// False (logged) when the kernel has no module table, so the modules are built in.
bool HasModuleSupport(const Module& module) {
  // The deleter closes the file on each way out; unique_ptr does not call it for a null pointer,
  // so a failed fopen needs no extra care.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> table(
      std::fopen(Path(Common::SystemPath::kProcModules).c_str(), "r"), &std::fclose);
  char line[1024] = {};
  if (table == nullptr) {
    TraceLog::Info("Cannot open /proc/modules. kernel doesnt have modules support.");
  } else if (std::fgets(line, sizeof line, table.get()) == nullptr || line[0] == '\0') {
    TraceLog::Info("/proc/modules is empty. Kernel doesnt have modules support.");
  } else {
    return true;
  }
  TraceLog::Info("kernel %s has no modules support. Supporse that %s module is compiled-in",
                 module.name, module.version);
  return false;
}

// For blkshot26 the removal is tried with SIGTERM first and with SIGKILL only if that reports
// failure. A module that stays loaded costs the user a warning, not the installation: the attempt
// goes on. As this runs at the start of each attempt, the warning can appear more than once in a
// call.
void RemoveLoadedModule(const Module& module) {
  const bool removed = std::string(module.name) == "blkshot26"
                           ? DoRmModBlkshot(SIGTERM) || DoRmModBlkshot(SIGKILL)
                           : RmModModule(module.name);
  if (removed) return;
  TraceLog::Warning(
      "Failed to remove the previous version of the kernel module '%s' from the kernel",
      module.name);
  Setup::CurrentOperator().Tell(
      Setup::WarningNotice(Shown(MSG_OLD_MODULE_NOT_REMOVED, module.name), OkButton()));
}

// stat follows symbolic links, and whatever makes it fail, a dangling link or a denied directory
// included, counts as "not there".
bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The MD5 digest of the file as 32 lower-case hexadecimal digits; empty when it cannot be
// computed.
std::string Md5Hex(const std::string& path) {
  try {
    Common::String wide, full;
    Utf8ToUtf16(wide, path.c_str(), path.size());
    std::unique_ptr<ri_file> file = FileUtils::OpenFileI(wide, full, 0);
    std::uint8_t digest[16] = {};
    // A true result from CalcMD5File means failure here, so it gives the empty digest just as a
    // missing file does.
    if (file == nullptr || CalcMD5File(file.get(), digest, 64 * 1024)) return {};
    char hex[33] = {};
    // Each step writes two digits and a NUL that the next step overwrites; the last one, at offset
    // 30, puts its NUL at index 32, the end of the 33-byte buffer.
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
  } catch (const Common::Error&) {
    // An error thrown while opening or reading becomes the empty digest, so CheckSystemMap goes on
    // to its warning instead of ending the installation.
    return {};
  }
}

// Debian 11 builds need the kernel's symbols: warns when neither the kernel nor /boot nor
// the product's stored maps have them.
void CheckSystemMap(const std::string& release) {
  if (Exists(Path(Common::SystemPath::kProcKallsyms))) {
    TraceLog::Info("Debian: /proc/kallsyms exists - OK!");
    return;
  }
  const std::string boot = Path(Common::SystemPath::kBootDir);
  struct stat info {};
  // A map of 1000 bytes or less is treated like a missing one, and the search goes on to the
  // stored maps.
  if (stat((boot + "/System.map-" + release).c_str(), &info) == 0 && info.st_size > 1000) return;
  // The stored maps are named by release and by the digest of the kernel's configuration, so a
  // kernel with the same release but another configuration does not match. Without a digest no
  // name can be formed and the lookup is skipped.
  const std::string digest = Md5Hex(boot + "/config-" + release);
  if (!digest.empty()) {
    const std::string stored =
        GetProductLibDir() + "/BlkshotFiles/SystemMaps/System.map-" + release + "-" + digest;
    TraceLog::Info("Cheking if %s exists..", stored.c_str());
    if (Exists(stored)) {
      TraceLog::Info("OK!");
      return;
    }
    TraceLog::Info(
        "No valid System.map found for the running kernel. Build will most probably fail.");
  }
  TraceLog::Warning("Cannot find valid System.map file required for modules build. Build can fail");
  Setup::CurrentOperator().Tell(Setup::WarningNotice(
      Shown(MSG_SYSTEM_MAP_MISSING, FindStringResourceUtf8("system_map_kb_url", "")), OkButton()));
}

// The install command, under "scl enable" when the kernel needs a gcc toolset.
std::string InstallCommand(const Module& module, const std::string& options) {
  std::string prefix;
  const std::string requirement = FindRequiredGccToolset();
  if (!requirement.empty()) {
    const std::string toolset = GetRequiredGccToolset(requirement);
    if (!toolset.empty()) prefix = " scl enable " + ShellQuote(toolset) + " -- ";
  }
  std::string command = Dkms::Command("install", module.name, module.version);
  // The 7 characters replaced are "LANG=C " at the head of what Dkms::Command returns, so the
  // variable stays in front and scl comes between it and dkms: "LANG=C /usr/sbin/dkms install ..."
  // becomes "LANG=C  scl enable <toolset> --  /usr/sbin/dkms install ...". A change to the head of
  // Dkms::Command must be matched here.
  if (!prefix.empty()) command.replace(0, 7, "LANG=C " + prefix + " ");
  return command + " " + options + " 2>&1";
}

// The command's whole output (logged) and its exit status; none when it cannot start.
std::optional<std::pair<int, std::string>> RunReading(const std::string& command) {
  std::unique_ptr<CommandOutput> output = LaunchCommand(command);
  if (output == nullptr) return std::nullopt;
  std::string text;
  // A line of more than 4095 bytes arrives in pieces, each appended as it is, so the text is whole
  // again and Judge can find a phrase that was split between two pieces.
  for (std::string line; output->ReadLine(line, 4096);) text += line;
  const int status = output->Close();
  TraceLog::Info("%s", text.c_str());
  return std::make_pair(status, text);
}

// Only a cleanup that cannot start ends the call. Its exit status is not looked at: the mark is
// set in any case, and if dkms then repeats its answer, Judge passes over the cleanup rules to the
// later ones.
Outcome RunCleanup(const std::string& command, Marks& marks) {
  if (!RunReading(command)) return InstallationFailed();
  marks.earlierRemoved = true;
  return Outcome::kNextAttempt;
}

Outcome OfferBuild(const Module& module, Marks& marks) {
  // A second request for a build means that the first build, or the user's choice to skip it, did
  // not let dkms install the module.
  if (marks.buildOffered) return InstallationFailed();
  Setup::Question question;
  if (TestDefConfigFlag(LV_MANUAL)) {
    question.text = Shown(MSG_MANUAL_MODULE_BUILD, module.name);
    marks.buildOffered = true;
  } else {
    question.text = Shown(MSG_PRECOMPILED_MODULE_MISSING, module.name);
  }
  question.title = LocalText(GetMessageStringW(MSG_MESSAGE), kNoFitting);
  question.note =
      Shown(MSG_MODULE_BUILD_LATER, module.name, GetProductFamilyDir() + "/HOWTO.INSTALL");
  // The order matters: button 0 continues with the build and button 1 skips it, which is what the
  // unattended answer and the test after Ask count on.
  question.buttons = {LocalText(GetMessageStringW(MSG_CONTINUE), kNoFitting),
                      LocalText(GetMessageStringW(MSG_SKIP), kNoFitting)};
  // Unattended, the build runs unless the distribution says it cannot work.
  question.unattended.answer = marks.buildOffered ? 1 : 0;
  const bool skip = Setup::CurrentOperator().Ask(question).button == 1;
  // Skipping does not fail at once: it leads to one more install attempt, and the call fails there
  // if dkms asks for a build again. A failed build ends the call here.
  if (!skip && !compileModule(module.name, module.version)) {
    Dkms::RaiseAndShow(
        Dkms::Text(GetMessageStringW(MSG_MODULE_BUILD_FAILED), module.name, module.version),
        MV_SITE("install_kernel_module"));
    return Outcome::kFailed;
  }
  marks.buildOffered = true;
  return Outcome::kNextAttempt;
}

// What dkms's answer to the install means, rule by rule.
Outcome Judge(const Module& module, int status, const std::string& output, Marks& marks) {
  // The rules are tried in order and the first that fits decides. The texts for an earlier
  // install, an earlier build and a missing build come before the exit status, so dkms ending with
  // 0 while printing one of them is not yet taken as success.
  const bool installedElsewhere = Has(output, "already installed at version");
  if (installedElsewhere && !marks.earlierRemoved) {
    return RunCleanup(Dkms::Command("uninstall", module.name, module.version) + " 2>&1", marks);
  }
  if (!installedElsewhere && Has(output, "This module/version has already been built") &&
      !marks.earlierRemoved) {
    // The release narrows the removal to one kernel's build: for blkshot26 0.8.78 and release
    // 5.10.0-8-amd64 it is /var/lib/dkms/blkshot26/0.8.78/5.10.0-8-amd64. An empty release would
    // leave the directory of the whole version, which is why Install refuses one.
    const std::string build = Dkms::ModuleTree(module.name, module.version) + module.release;
    return RunCleanup("rm -rf " + ShellQuote(build) + " 2>&1", marks);
  }
  // "Could not locate dkms.conf file" contains the shorter phrase but means that the module's
  // source is absent, which a build cannot cure; it is left to the tarball rule below.
  if ((Has(output, "Could not locate") && !Has(output, "Could not locate dkms.conf file")) ||
      (Has(output, "Your kernel headers for kernel") && Has(output, "cannot be found"))) {
    return OfferBuild(module, marks);
  }
  if (status == 0) return Outcome::kInstalled;
  if (Has(output, "Could not find module source directory") ||
      Has(output, "DKMS tree does not contain") || Has(output, "Could not locate dkms.conf file")) {
    if (marks.tarballLoaded) return InstallationFailed();
    // The result is not used, since the next install attempt shows whether the tarball helped; if
    // dkms still misses the source, the mark turns that answer into a failure.
    LoadModuleTarball(module.name, module.version);
    marks.tarballLoaded = true;
    return Outcome::kNextAttempt;
  }
  // Reached only with a nonzero status: dkms's own completion message outweighs it.
  if (Has(output, "Install Completed")) return Outcome::kInstalled;
  Dkms::RaiseAndShow(CatalogueUtf8(GetMessageStringW(MSG_KMOD_AUTO_INSTALL_FAILED)),
                     MV_SITE("install_kernel_module"));
  return Outcome::kFailed;
}

Outcome Attempt(const Module& module, Marks& marks) {
  RemoveLoadedModule(module);
  if (TestDefConfigFlag(LV_DEBIAN11_LINUX)) CheckSystemMap(module.release);
  std::string options;
  // GetDkmsExtraOptions has already shown the user the reason, so no second error box is raised.
  if (!GetDkmsExtraOptions(options)) return Outcome::kFailed;
  const std::optional<std::pair<int, std::string>> run =
      RunReading(InstallCommand(module, options));
  if (!run) return InstallationFailed();
  return Judge(module, run->first, run->second, marks);
}

bool Install(const Module& module) {
  // Without a release the removal of an earlier build would take every build of the module.
  if (module.release.empty()) {
    Dkms::RaiseAndShow("System call uname failed", MV_SITE("install_kernel_module"));
    return false;
  }
  Setup::StatusWindow window(
      {50, 5, LocalText(GetMessageStringW(MSG_INSTALLING_KERNEL_MODULES), kNoFitting),
       Shown(MSG_INSTALLING_KERNEL_MODULE_WAIT, module.name)});
  // The marks live as long as the loop below. Cleanup, tarball and build can each ask for another
  // attempt once, so there are at most four attempts.
  Marks marks;
  Outcome outcome = Outcome::kNextAttempt;
  while (outcome == Outcome::kNextAttempt) outcome = Attempt(module, marks);
  if (outcome != Outcome::kInstalled) window.Failed();
  return outcome == Outcome::kInstalled;
}

}  // namespace

bool install_kernel_module(const char* name, const char* version) {
  TraceLog::Info("Installing Kernel Module %s %s", name, version);
  const Module module{name, version, GetKernelRelease()};
  // A kernel without a module table counts as success before any dkms command runs.
  if (!HasModuleSupport(module)) return true;
  if (!Install(module)) {
    TraceLog::Error("Failed to install kernel module %s %s", name, version);
    return false;
  }
  TraceLog::Info("Successfully installed kernel module %s %s", name, version);
  return true;
}
