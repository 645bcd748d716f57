// The gcc toolset an Oracle Linux UEK kernel's headers require for module builds.
#include <string>

#include "files/linux/shell_quote.h"
#include "kmod/commands/kmod_commands.h"
#include "kmod/prereq/build_prerequisites.h"
#include "run/detect/system_detect.h"
#include "run/log/trace_log.h"

namespace {

constexpr char kToolsetPrefix[] = "gcc-toolset-";
// Without the terminating zero that sizeof counts: 12 characters.
constexpr std::size_t kToolsetPrefixLength = sizeof kToolsetPrefix - 1;

// Text without the character comes back whole, since find then gives npos.
std::string CutAt(std::string text, char c) { return text.substr(0, text.find(c)); }

// The N of "gcc-toolset-N-gcc...": the digits between the prefix and the last "-gcc";
// empty when the text has no such N.
std::string ToolsetNumber(const std::string& requirement) {
  if (requirement.compare(0, kToolsetPrefixLength, kToolsetPrefix) != 0) return {};
  // In "gcc-toolset-12-gcc-c++" the last "-gcc" is at 14, so the two characters from 12 on are the
  // number "12". In "gcc-toolset-gcc" it is at 11, inside the prefix, and there is no number.
  const std::size_t gcc = requirement.rfind("-gcc");
  if (gcc == std::string::npos || gcc <= kToolsetPrefixLength) return {};
  std::string number = requirement.substr(kToolsetPrefixLength, gcc - kToolsetPrefixLength);
  return number.find_first_not_of("0123456789") == std::string::npos ? number : std::string();
}

}  // namespace

bool IsGccToolsetRequirement(const std::string& text) { return !ToolsetNumber(text).empty(); }

std::string FindRequiredGccToolset() {
  const std::string package = GetKernelHeadersPackage();
  // Other kernels' headers packages end here, before rpm is run.
  if (package.find("kernel-uek") == std::string::npos) return {};
  std::unique_ptr<CommandOutput> rpm = LaunchCommand("rpm -qR " + ShellQuote(package));
  if (rpm == nullptr) return {};
  for (std::string line; rpm->ReadLine(line, 256);) {
    line = CutAt(line, '\n');
    // The first matching requirement wins, and the rest of the output is not read.
    if (IsGccToolsetRequirement(line)) {
      TraceLog::Info("Found required gcc-toolset %s", line.c_str());
      return line;
    }
  }
  return {};
}

std::string GetRequiredGccToolset(const std::string& requirement) {
  std::unique_ptr<CommandOutput> gcc = LaunchCommand("gcc -dumpversion");
  if (gcc == nullptr) return {};
  std::string line;
  gcc->ReadLine(line, 32);
  gcc->Close();
  // "8" and "11.4.1" are both possible outputs, so the line feed is cut first and then everything
  // from the first dot: "8" and "11".
  const std::string major = CutAt(CutAt(line, '\n'), '.');
  const std::string number = ToolsetNumber(requirement);
  if (number.empty()) return {};
  const std::string toolset = kToolsetPrefix + number;
  TraceLog::Info("System gcc ver %s, required gcc toolset %s", major.c_str(), toolset.c_str());
  // Compared as text: major "8" against "gcc-toolset-12-gcc" gives "gcc-toolset-12", while major
  // "12" gives an empty string. An empty major differs from every number, so the toolset is named
  // then too.
  return major == number ? std::string() : toolset;
}
