/*
 * Tests whether kernel modules can be built here, by trying a small compile instead of comparing
 * versions. check_build_dir finds the build tree, makes a fresh directory and passes both to
 * CheckInDirectory, which marks the directory as in use around check_gcc. Success removes the
 * directory, while failure keeps it because the message may point to its log; both ways release
 * the mark.
 */
#include "run/checks/build_tools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "core/linux/unique_fd.h"
#include "core/text/string_helpers.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "resource/string_resource.h"
#include "run/detect/system_detect.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/errors/installer_error.h"
#include "run/options/setup_options.h"
#include "run/sysfacts/system_facts.h"
#include "run/util/run_directories.h"

namespace {

constexpr const char* kSource = "products/vaultkit/install/msi/linux_install/mvsetup_utils/version";
constexpr char kTestSource[] = "int test_fun(void){};\n";

Common::Error Failure(const Common::String& text, const Common::ErrorSite& site) {
  return Common::Error(kBuildCheckFailed, text.c_str(), site);
}

// `second` may be null for messages that take a single value.
Common::Error Failure(MessageId id, const char* first, const char* second,
                      const Common::ErrorSite& site) {
  Common::String text;
  return Failure(FormatMessageUtf8Args2(text, GetMessageStringW(id), first, second), site);
}

// Creates the file anew in the private directory and writes the text; false on a failure.
bool WriteNewFile(const std::string& path, const std::string& text) {
  Common::UniqueFd fd(
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  // A short write counts as a failure too: the test source is 22 bytes, so write must return
  // exactly 22. The descriptor is closed on return, before gcc reads the file.
  return fd && write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The compile part: gcc on the test source, its output in test.log.
Common::Error check_gcc(const std::string& tree, const std::string& dir) {
  const std::string source = dir + "/test.c";
  const std::string object = dir + "/test.o";
  const std::string log = dir + "/test.log";
  if (!WriteNewFile(source, kTestSource)) {
    return Failure(MSG_CREATE_TEMP_FILE_FAILED, source.c_str(), std::strerror(errno),
                   MV_SITE("check_gcc"));
  }
  // Paths are quoted because the command goes through a shell. Output is appended with ">>" so
  // that the command line written to the log just below stays as its first line.
  const std::string command = "gcc -c -I" + ShellQuote(tree + "/include") +
                              " -DMODULE -D__KERNEL__ " + ShellQuote(source) + " -o " +
                              ShellQuote(object) + " >>" + ShellQuote(log) + " 2>&1";
  WriteNewFile(log, command + "\n");
  // The result is a wait status, not an exit code: -1 means no shell could be started, and exit
  // code 1 arrives as 256, so the macros are needed to read it.
  const int status = Common::CommandRunner::Current().System(command);
  if (status == -1) {
    Common::String text;
    return Failure(
        FormatMessageUtf8Arg(text, GetMessageStringW(MSG_GCC_RUN_FAILED), std::strerror(errno)),
        MV_SITE("check_gcc"));
  }
  // 127 is the shell's exit code for a command it cannot find, so it is told apart from a compile
  // error.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    return Failure(Common::String(GetMessageStringW(MSG_GCC_NOT_INSTALLED)), MV_SITE("check_gcc"));
  }
  // Takes in the other exit codes and also a compiler ended by a signal.
  if (status != 0) {
    return Failure(MSG_TEST_MODULE_COMPILE_FAILED, log.c_str(), nullptr, MV_SITE("check_gcc"));
  }
  ReleaseRunDirectory(dir);
  // rmdir removes only an empty directory, so the three files go first.
  for (const std::string& file : {source, log, object}) unlink(file.c_str());
  rmdir(dir.c_str());
  return {};
}

// The check's directory until the check is over: a killed run leaves it to the next one.
// One the check keeps for a failure (its log is named in the message) stays unmarked.
Common::Error CheckInDirectory(const std::string& tree, const std::string& dir) {
  MarkRunDirectoryAlive(dir);
  Common::Error error = check_gcc(tree, dir);
  // Only the failure path releases here; on success check_gcc has done so before deleting the
  // directory.
  if (error) ReleaseRunDirectory(dir);
  return error;
}

}  // namespace

Common::Error check_build_dir() {
  if (Options().skipPrereqCheck) return {};
  const std::string tree =
      Common::GetSystemPath(Common::SystemPath::kLibModules) + "/" + GetUnameRelease() + "/build";
  struct stat info {};
  // A path of 4096 characters or more is reported as missing without a stat. stat follows links,
  // so a "build" link passes when it leads to a directory.
  if (tree.size() >= 4096 || stat(tree.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Failure(MSG_KERNEL_SOURCES_MISSING, tree.c_str(),
                   FindStringResourceUtf8("kernel_sources_kb_url", "").c_str(),
                   MV_SITE("check_build_dir"));
  }
  const std::string pattern =
      Common::GetSystemPath(Common::SystemPath::kBuildCheckTempDir) + "/mvsetup.XXXXXX";
  // mkdtemp overwrites the six X characters in place, so it works on a copy and the failure
  // message can still show the pattern.
  std::string dir = pattern;
  if (mkdtemp(dir.data()) == nullptr) {
    return Failure(MSG_CREATE_TEMP_DIR_FAILED, pattern.c_str(), std::strerror(errno),
                   MV_SITE("check_build_dir"));
  }
  return CheckInDirectory(tree, dir);
}

Common::Error check_package(const char* name) {
  // A null name is handled as an empty one, since std::string cannot be built from null.
  const std::string tool = name != nullptr ? name : "";
  if (Common::CommandRunner::Current().Run(ShellQuote(tool) + " --version", {}, nullptr) == 0) {
    return {};
  }
  return Failure(MSG_PACKAGE_NOT_INSTALLED, tool.c_str(), nullptr, MV_SITE("check_package"));
}

void check_kernel_version() {
  // The code packs one number per byte: 2.6.8 is 0x20608 and is refused, 2.6.9 is 0x20609 and
  // passes.
  if (GetKernelVersionCode() > 0x20608) return;
  // The finished text is passed as an argument of "%s", so a percent sign in it is not read as a
  // format.
  RaiseFatalError("%s", FormatTextArg(LocalText(GetMessageStringW(MSG_KERNEL_TOO_OLD), 0),
                                      GetKernelRelease().c_str())
                            .c_str());
}
