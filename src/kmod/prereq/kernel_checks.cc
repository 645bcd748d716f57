// What a failed snapshot-module build means, and small readers of kernel releases.
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "core/text/trim.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "kmod/commands/kmod_commands.h"
#include "kmod/prereq/build_prerequisites.h"
#include "run/detect/system_detect.h"
#include "run/display/placeholder_text.h"
#include "run/log/trace_log.h"

namespace {

constexpr char kCompilerDiffers[] = "the compiler differs from the one used to build the kernel";
constexpr char kKernelBuiltBy[] = "The kernel was built by:";
// The second marker and the blank after it, in front of the compiler's name.
constexpr std::size_t kBuiltByLength = sizeof kKernelBuiltBy;

// The kernels whose precompiled snapshot modules are expected to fit, by system id.
const std::map<std::string, std::string>& StandardKernels() {
  // Built on the first call and shared afterwards, so the find and end calls in
  // IsStandardKernelForOs work on the same map.
  static const std::map<std::string, std::string> table = {
      {"rhel4", "2.6"}, {"rhel5", "2.6"}, {"rhel6", "2.6"}, {"rhel7", "3.10"}, {"rhel8", "4.18"}};
  return table;
}

int RunCaptured(const std::string& command, std::string& output) {
  return Common::CommandRunner::Current().Run(command, {}, &output);
}

// The output of grep for the marker in the log; empty when it exits non-zero or the
// output lacks the marker.
std::string GrepLog(const char* marker, const std::string& log, std::string& command) {
  command = "LANG=C grep " + ShellQuote(marker) + " " + ShellQuote(log) + " 2>/dev/null";
  TraceLog::Info("Execute command: %s\n", command.c_str());
  std::string output;
  // Both callers read an empty result as "marker not found", so a failed grep looks the same to
  // them as a log without the marker.
  if (RunCaptured(command, output) != 0 || output.find(marker) == std::string::npos) return {};
  return output;
}

}  // namespace

// Works through a chain of conditions, and the first one not met returns an empty string, meaning
// no explanation: the log exists, it holds both markers, a compiler name follows the second, and
// the system's gcc answers.
std::string GetDkmsBuildErrorMessage(const char* module, const char* version) {
  const std::string log = Common::GetSystemPath(Common::SystemPath::kDkmsTree) + "/" + module +
                          "/" + version + "/build/make.log";
  struct stat info {};
  if (stat(log.c_str(), &info) != 0) {
    TraceLog::Info("%s does not exists\n", log.c_str());
    return {};
  }
  TraceLog::Info("Try to get error message from file: %s\n", log.c_str());
  std::string command;
  if (GrepLog(kCompilerDiffers, log, command).empty()) return {};
  // Trimming first matters: the log may indent the line, and the cut by kBuiltByLength below
  // counts from the marker's first letter. This call also overwrites `command`, so the trace below
  // shows the second grep.
  const std::string builtBy = TrimA(GrepLog(kKernelBuiltBy, log, command));
  // A marker without a compiler name after it explains nothing.
  if (builtBy.size() <= kBuiltByLength) return {};
  const std::string compiler = TrimA(builtBy.substr(kBuiltByLength));
  if (compiler.empty()) return {};
  TraceLog::Info("Execute command: %s  and the output is %s\n", command.c_str(), compiler.c_str());
  const char* gccCommand = "LANG=C gcc --version | grep gcc 2>/dev/null";
  std::string gcc;
  // The status is that of the last command in the pipe, grep. The gcc text serves only as a check
  // and for the trace; the message names the kernel's compiler alone.
  const int status = RunCaptured(gccCommand, gcc);
  TraceLog::Info("Execute command: %s  and the output is %s\n", gccCommand, gcc.c_str());
  if (status != 0 || gcc.find("gcc") == std::string::npos) return {};
  return FormatTextArg(CatalogueUtf8(GetMessageStringW(MSG_COMPILER_DIFFERS_FROM_KERNEL)).c_str(),
                       compiler.c_str());
}

bool IsStandardKernelForOs() {
  const char* id = GetDetectedSystemName();
  if (id == nullptr) {
    TraceLog::Info("Unknown OS found - blkshot should be compiled");
    return true;
  }
  const std::uint32_t code = GetKernelVersionCode();
  // The code holds major, minor and patch in a byte each from bit 16 down: 0x041200 gives "4.18".
  // Each part is at most 255, so the buffer is ample.
  char version[32];
  std::snprintf(version, sizeof version, "%d.%d", static_cast<int>(code >> 16 & 0xFF),
                static_cast<int>(code >> 8 & 0xFF));
  const auto standard = StandardKernels().find(id);
  // A system without an entry has no standard kernel to differ from, so the answer is true.
  if (standard == StandardKernels().end()) {
    TraceLog::Info("Detected %s-%s - blkshot should be compiled", id, version);
    return true;
  }
  // An exact text match of major and minor: "rhel8" on a 5.14 kernel compares "4.18" with "5.14"
  // and falls through to false.
  if (standard->second == version) {
    TraceLog::Info("OS %s-%s - blkshot should be compiled", id, version);
    return true;
  }
  TraceLog::Info("OS %s with kernel %s was detected, but for this OS kernel should be %s", id,
                 version, standard->second.c_str());
  return false;
}

bool IsElKernelRelease(const char* release) {
  // A null release is searched as empty text and matches no tag.
  const std::string text = release != nullptr ? release : "";
  // ".el8" and ".el5" match whatever follows, so "4.18.0-305.el8_4.x86_64" counts; the other two
  // need a dot right after the digit.
  for (const char* tag : {".el8", ".el7.", ".el6.", ".el5"}) {
    if (text.find(tag) != std::string::npos) return true;
  }
  return false;
}

std::string GetKernelBaseVersion(const std::string& release) {
  const std::size_t dash = release.find('-');
  if (dash == std::string::npos) return {};
  // Searching from the dash skips the dots of the version itself: in "4.18.0-348.el8.x86_64" the
  // dash is at 6 and the dot found is at 10.
  const std::size_t dot = release.find('.', dash);
  return dot == std::string::npos ? std::string() : release.substr(0, dot);
}
