// The weak-modules road: a build of the module for another kernel of the running kernel's
// release stream, linked into the running kernel by the distribution's script.
#include "kmod/weak/weak_modules.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "files/linux/shell_quote.h"
#include "kmod/commands/kmod_commands.h"
#include "kmod/dkms/dkms_install.h"
#include "kmod/prereq/build_prerequisites.h"
#include "run/detect/system_detect.h"
#include "run/display/local_text.h"
#include "run/display/notices.h"
#include "run/display/placeholder_text.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/operator/status_window.h"
#include "run/util/setup_utils.h"

namespace {

const std::string& Path(Common::SystemPath which) { return Common::GetSystemPath(which); }

// access follows symbolic links, so a link whose target is gone counts as missing here.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string Shown(MessageId message, const char* name) {
  return FormatTextArg(LocalText(GetMessageStringW(message), kNoFitting), name);
}

std::string ContinueButton() { return LocalText(GetMessageStringW(MSG_CONTINUE), kNoFitting); }

std::string DkmsTree(const char* name, const char* version) {
  return Path(Common::SystemPath::kDkmsTree) + "/" + name + "/" + version + "/";
}

// The extension of the module's file in the build: "", ".xz", ".gz" or ".zst"; empty too
// when there is none (logged).
std::string ModuleExtension(const std::string& moduleDir, const char* name) {
  // The plain file is tried first and the first hit wins: with only fsguard.ko.xz in the
  // directory, "" fails and ".xz" is returned. When both a plain and a compressed file exist, the
  // plain one is used.
  for (const char* extension : {"", ".xz", ".gz", ".zst"}) {
    if (Exists(moduleDir + "/" + name + ".ko" + extension)) return extension;
  }
  TraceLog::Info("Could not set module extention! name '%s'", name);
  return {};
}

// Reads until ReadLine reports no more and joins the pieces as they come, adding nothing between
// them.
std::string ReadAll(CommandOutput& output) {
  std::string text;
  for (std::string line; output.ReadLine(line, 4096);) text += line;
  return text;
}

// Hands the build's module files to weak-modules and logs what it says and how it ended;
// false when the command cannot be started. Its exit status does not decide (the link it
// leaves does), but a failed run is what explains a missing link.
bool FeedWeakModules(const std::string& moduleDir, const std::string& extension,
                     const char* kernelDir) {
  // The option follows the kernel the build was made for, not the running one: a directory such as
  // 2.6.18-398.el5 gets --no-initrd, one with .el7 in its name gets --no-initramfs.
  const char* initrd =
      std::string(kernelDir).find(".el5") != std::string::npos ? " --no-initrd" : " --no-initramfs";
  // The pattern stays outside the quotes: the shell expands it.
  const std::string command = "ls " + ShellQuote(moduleDir) + "/*.ko" + extension + " | " +
                              Path(Common::SystemPath::kWeakModulesTool) +
                              "  --add-modules --verbose " + initrd + " 2>&1";
  TraceLog::Info("Running command <%s>", command.c_str());
  std::unique_ptr<CommandOutput> output = LaunchCommand(command);
  if (output == nullptr) {
    TraceLog::Warning("Failed to run command <%s>", command.c_str());
    return false;
  }
  // The output is read to its end before Close, which then gives the exit status. As the command
  // is a pipeline, that status is the one of weak-modules, not of ls; likewise 2>&1 brings only
  // the script's error text into the log.
  const std::string text = ReadAll(*output);
  const int status = output->Close();
  TraceLog::Info("Command output:\n%s", text.c_str());
  if (status != 0) {
    TraceLog::Warning("Command <%s> exited with status %d", command.c_str(), status);
  } else {
    TraceLog::Info("Command <%s> exited with status 0", command.c_str());
  }
  return true;
}

// The result is false by design, so that a failing path can log and leave in one return statement.
bool Fail(const char* name, const char* version) {
  TraceLog::Error("Failed to install kernel module %s %s via Weak-Modules", name, version);
  return false;
}

// The kernel directories of the dkms tree in the directory's order; false when it cannot
// be opened.
bool KernelDirectories(const std::string& tree, std::vector<std::string>& names) {
  // The deleter closes the directory on every way out, also when push_back throws. The names are
  // kept as read, "." and ".." among them; LinkFirstCompatibleBuild drops those.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(tree.c_str()), &closedir);
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir.get())) names.push_back(entry->d_name);
  return true;
}

// Tries the builds one by one; true at the first that weak-modules links. Every build left
// out is logged with the reason, so that a failed road says why.
bool LinkFirstCompatibleBuild(const std::vector<std::string>& dirs, const char* name,
                              const char* version, const utsname& system) {
  const std::string release = system.release;
  // The running kernel is checked once, ahead of the loop, because without a Red Hat release there
  // is no base version to compare any build with.
  if (!IsElKernelRelease(release.c_str())) {
    TraceLog::Warning(
        "The running kernel %s is not of a Red Hat release stream: weak-modules links no build "
        "for it",
        release.c_str());
    return false;
  }
  const std::string releaseBase = GetKernelBaseVersion(release);
  // Tells two failures apart: no directory matched the release stream, which is warned about after
  // the loop, or builds were tried and refused, which RunWeakModulesForKernelDir has logged by
  // then.
  bool tried = false;
  for (const std::string& dir : dirs) {
    if (dir == "." || dir == "..") continue;
    if (!IsElKernelRelease(dir.c_str())) {
      TraceLog::Info("DKMS dir %s left out: not a Red Hat kernel release", dir.c_str());
      continue;
    }
    const std::string dirBase = GetKernelBaseVersion(dir);
    TraceLog::Info("Trying to run install_rh_weak_modules on DKMS dir %s for kernel %s <%s,%s>",
                   dir.c_str(), release.c_str(), dirBase.c_str(), releaseBase.c_str());
    // The empty check matters when neither release yields a base version: two empty strings would
    // compare equal and let an unrelated build through.
    if (dirBase.empty() || dirBase != releaseBase) {
      TraceLog::Info("DKMS dir %s left out: its base version differs from the running kernel's",
                     dir.c_str());
      continue;
    }
    tried = true;
    if (RunWeakModulesForKernelDir(dir.c_str(), name, version, system)) return true;
  }
  if (!tried) {
    TraceLog::Warning("No build of %s %s is for a kernel of the release stream %s", name, version,
                      releaseBase.c_str());
  }
  return false;
}

}  // namespace

bool ResolveWeakModuleLink(const std::string& path, const char* kernelDir) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  // For a symbolic link st_size is the length of its target. The spare byte exposes a target that
  // grew after lstat, since readlink cuts silently: with st_size 20 the buffer holds 21, and a
  // result of 21 is refused instead of being taken as a complete path. On a regular file readlink
  // fails, so that ends in false as well.
  std::vector<char> target(static_cast<std::size_t>(info.st_size) + 1);
  const ssize_t n = readlink(path.c_str(), target.data(), target.size());
  if (n <= 0 || n > info.st_size) return false;
  // readlink writes no terminating null, so the string is built from the returned length.
  const std::string resolved(target.data(), static_cast<std::size_t>(n));
  TraceLog::Info("Weak-Modules of '%s' for kernel '%s' is here '%s'", resolved.c_str(), kernelDir,
                 path.c_str());
  SetSelinuxModuleContext(resolved);
  return true;
}

bool RunWeakModulesForKernelDir(const char* kernelDir, const char* name, const char* version,
                                const utsname& system) {
  // For fsguard 1.1-1602 on x86_64 this gives <dkms
  // tree>/fsguard/1.1-1602/<kernelDir>/x86_64/module. The machine comes from the running system,
  // so a build for another architecture is not found.
  const std::string moduleDir =
      DkmsTree(name, version) + kernelDir + "/" + system.machine + "/module";
  TraceLog::Info("Run do_install_from_weak on module path %s for kernel %s", moduleDir.c_str(),
                 kernelDir);
  if (access(moduleDir.c_str(), F_OK) != 0) {
    TraceLog::Warning("Can't access module path %s", moduleDir.c_str());
    return false;
  }
  const std::string weakUpdates =
      Path(Common::SystemPath::kLibModules) + "/" + system.release + "/weak-updates/";
  MakeDirs(weakUpdates.c_str(), 0755);
  const std::string extension = ModuleExtension(moduleDir, name);
  // Stops only when the command could not be started. A run that ended with an error still goes on
  // to the link check, which decides.
  if (!FeedWeakModules(moduleDir, extension, kernelDir)) return false;
  const std::string file = std::string(name) + ".ko" + extension;
  // The link is looked for in two places: under the build's whole directory path repeated beneath
  // weak-updates, then directly in weak-updates. Doubled slashes count as one on Linux.
  for (const std::string& link :
       {"/" + weakUpdates + "/" + moduleDir + "/" + file, "/" + weakUpdates + "/" + file}) {
    // Both tests are needed: Exists refuses a link with a missing target, and
    // ResolveWeakModuleLink refuses a regular file of that name. The latter also sets the target's
    // SELinux type, so it runs only for a link that leads somewhere.
    if (Exists(link) && ResolveWeakModuleLink(link, kernelDir)) {
      TraceLog::Info("Success do_install_from_weak on module '%s' for kernel '%s'", name,
                     kernelDir);
      return true;
    }
  }
  TraceLog::Warning("Module '%s' from kernel %s is not compatible with %s", name, kernelDir,
                    system.release);
  return false;
}

bool InstallModuleViaWeakModules(const char* name, const char* version) {
  TraceLog::Info("Installing Kernel Module %s %s via Weak-Modules", name, version);
  utsname system{};
  const std::string release = GetKernelRelease();
  // The release from GetKernelRelease replaces the one uname filled in, so it must fit the fixed
  // array with its terminator: with the 65 bytes Linux has there, 64 characters pass and 65 are
  // refused.
  if (uname(&system) != 0 || release.empty() || release.size() >= sizeof system.release) {
    TraceLog::Warning("Uname failed. Cannot continue.");
    return Fail(name, version);
  }
  // std::string::copy adds no terminator; the null set after it also cuts off the rest of a longer
  // release left by uname.
  release.copy(system.release, sizeof system.release - 1);
  system.release[release.size()] = '\0';
  const std::string tree = DkmsTree(name, version);
  // The tarball is loaded only when the tree is not there yet. A failed load is just a warning,
  // because opening the tree below settles whether there is anything to try.
  if (access(tree.c_str(), F_OK) != 0 && !LoadModuleTarball(name, version)) {
    TraceLog::Warning("Cannot load tarball %s %s", name, version);
  }
  std::vector<std::string> dirs;
  if (!KernelDirectories(tree, dirs)) {
    TraceLog::Warning("Cannot open %s", tree.c_str());
    return Fail(name, version);
  }
  bool linked = false;
  {
    // The block bounds the window's life: it is destroyed before the operator gets a notice, and
    // Failed has to be called while it still exists.
    Setup::StatusWindow window({50, 5,
                                LocalText(GetMessageStringW(MSG_WEAK_MODULES_TITLE), kNoFitting),
                                Shown(MSG_WEAK_MODULES_WAIT, name)});
    linked = LinkFirstCompatibleBuild(dirs, name, version, system);
    if (!linked) window.Failed();
  }
  if (!linked) {
    Setup::CurrentOperator().Tell(
        Setup::ErrorNotice(Shown(MSG_WEAK_MODULES_NOT_INSTALLED, name), ContinueButton()));
    return Fail(name, version);
  }
  Setup::CurrentOperator().Tell(
      Setup::MessageNotice(Shown(MSG_WEAK_MODULES_INSTALLED, name), ContinueButton()));
  TraceLog::Info("Successfully installed kernel module %s %s via Weak-Modules", name, version);
  return true;
}
