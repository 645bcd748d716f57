/*
 * Gathers findings about the running machine and turns them into one warning text.
 * ShowSystemWarnings takes the list from CollectSystemWarnings, which runs the kernel table first
 * and then the four single checks in a fixed order. Each check reads what it needs itself and
 * returns an empty text when it has nothing to report, so the checks do not depend on one another
 * and their order only decides the order of the list. A file that cannot be opened counts as no
 * finding, not as an error.
 */
#include "setup/entry/system_warnings.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstring>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"
#include "resource/string_resource.h"
#include "run/checks/gcc_versions.h"
#include "run/detect/system_detect.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/yum/yum_query.h"

namespace {

const char* Text(MessageId id) { return LocalText(GetMessageStringW(id), 0); }

std::string PathOf(Common::SystemPath which) { return Common::GetSystemPath(which); }

// compare() clips the count to the length of the text, so a text shorter than the prefix is simply
// unequal: "2.6" does not start with "2.6.18-".
bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool StartsWithAny(const std::string& text, std::initializer_list<const char*> prefixes) {
  for (const char* prefix : prefixes) {
    if (StartsWith(text, prefix)) return true;
  }
  return false;
}

// Reads the leading number and ignores what follows it; both bounds are included. For 71 to 278,
// "220.el6.x86_64" gives 220 and hits, "754.el6" does not, and a text without a leading number
// gives false.
bool NumberIn(const std::string& rest, unsigned low, unsigned high) {
  unsigned number = 0;
  return std::sscanf(rest.c_str(), "%u", &number) == 1 && number >= low && number <= high;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Builds up to 178 of 2.6.18, but 164 only from 164.2 on.
bool IsEarly2618(const std::string& rest) {
  unsigned build = 0;
  unsigned minor = 0;
  // The count of numbers read matters below: "164.el5" yields only the build, "164.6.1.el5" yields
  // build 164 and minor 6.
  const int read = std::sscanf(rest.c_str(), "%u.%u", &build, &minor);
  if (read < 1 || build > 178) return false;
  // So "164.el5" is left out and "164.6.1.el5" is hit, while for other builds the minor number
  // plays no part.
  return !(build == 164 && (read == 1 || minor <= 1));
}

// One known kernel problem: the releases it hits (the text after the prefix decides) and
// the report that describes it (a named string's address).
struct KernelProblem {
  // Must match the start of the release. Only the rest is handed to the test, so the closing "-"
  // or "." belongs here for the number to come first in the rest.
  const char* prefix;
  // A plain function pointer, so a lambda in the table may not capture anything.
  bool (*hits)(const std::string& rest);
  MessageId text;
  const char* report;
};

// The entries do not exclude each other. 2.6.18-128.el5 hits both 2.6.18 rows and gives two
// findings, 2.6.18-164.el5 only the second, and 2.6.18-194.el5 neither.
const KernelProblem kKernelProblems[] = {
    {"2.6.32-", [](const std::string& rest) { return NumberIn(rest, 71, 278); },
     MSG_KERNEL_ISSUE_2_6_32, "kernel_issue_url_2_6_32"},
    {"2.6.18-", IsEarly2618, MSG_KERNEL_ISSUE_2_6_18_EARLY, "kernel_issue_url_2_6_18_early"},
    {"2.6.18-", [](const std::string& rest) { return NumberIn(rest, 128, 164); },
     MSG_KERNEL_ISSUE_2_6_18_128, "kernel_issue_url_2_6_18_128"},
    {"3.10.0-514.21.2", [](const std::string&) { return true; }, MSG_KERNEL_ISSUE_3_10_0_514,
     "kernel_issue_url_3_10_0_514"},
    {"3.10.0-862.",
     [](const std::string& rest) {
       // Hits only where the EFI directory exists, that is on a machine started through EFI.
       // 3.10.0-862.el7.x86_64 leaves "el7.x86_64" and matches; 3.10.0-862.3.2.el7 leaves
       // "3.2.el7" and does not.
       return IsDirectory(PathOf(Common::SystemPath::kSysFirmwareEfi)) &&
              StartsWithAny(rest, {"el7", "1.el7", "2.1.el7", "2.2.el7"});
     },
     MSG_KERNEL_ISSUE_3_10_0_862, "kernel_issue_url_3_10_0_862"},
    {"3.8.13-",
     [](const std::string& rest) {
       return StartsWithAny(rest, {"118.14.2.el6uek", "44.1.3.el6uek"});
     },
     MSG_KERNEL_ISSUE_UEK_3_8_13, "kernel_issue_url_uek_3_8_13"},
};

struct Partition {
  unsigned major = 0;
  unsigned minor = 0;
  std::string name;
};

// The "sd" entries of /proc/partitions after its two header lines.
std::vector<Partition> ReadScsiPartitions() {
  std::vector<Partition> partitions;
  std::FILE* file = std::fopen(PathOf(Common::SystemPath::kProcPartitions).c_str(), "r");
  if (file == nullptr) return partitions;
  char header[512];
  // Both header lines must be consumed first, as the row format below would fail on them and end
  // the loop at once.
  const bool headed = std::fgets(header, sizeof header, file) != nullptr &&
                      std::fgets(header, sizeof header, file) != nullptr;
  Partition entry;
  unsigned long long size = 0;
  // Room for the 122 characters the format allows and the terminator; the two numbers have to
  // change together.
  char name[123] = {};
  while (headed &&
         std::fscanf(file, "%u %u %llu %122s\n", &entry.major, &entry.minor, &size, name) == 4) {
    entry.name = name;
    // Whole disks and their partitions both pass (sda, sda1); names such as nvme0n1 or dm-0 do
    // not.
    if (StartsWith(entry.name, "sd")) partitions.push_back(entry);
  }
  SafeFClose(file);
  return partitions;
}

// The format has to take a string and then two unsigned numbers: "%s(%u,%u)\n" with sda1, 8 and 1
// gives "sda1(8,1)".
std::string Formatted(const char* format, const Partition& p) {
  char line[512];
  std::snprintf(line, sizeof line, format, p.name.c_str(), p.major, p.minor);
  return line;
}

// "Release:\t20.04" from lsb_release; false when it says nothing of that form.
bool ReadLsbRelease(int& first, int& second) {
  for (const std::string& line : POpenLines("lsb_release -r")) {
    // The skipped label is not counted, so 2 means that both numbers were read. "20.04" gives 20
    // and 4; a release of one number, such as "12", counts as not read.
    if (std::sscanf(line.c_str(), "%*s %d.%d", &first, &second) == 2) return true;
  }
  return false;
}

// The kernel's header still lacks the swap flag the snapshot module needs.
bool HeaderLacksSwapFlag(const std::string& header) {
  std::FILE* file = std::fopen(header.c_str(), "r");
  // Without the header nothing can be said about the kernel, so no lack is reported.
  if (file == nullptr) return false;
  char piece[512];
  bool found = false;
  while (!found && std::fgets(piece, sizeof piece, file) != nullptr) {
    // Any occurrence within a word counts, "__REQ_SWAP" included.
    found = std::strstr(piece, "REQ_SWAP") != nullptr;
  }
  SafeFClose(file);
  return !found;
}

}  // namespace

std::vector<std::string> CheckKnownKernelProblems(const std::string& release) {
  std::vector<std::string> findings;
  for (const KernelProblem& problem : kKernelProblems) {
    if (!StartsWith(release, problem.prefix)) continue;
    if (!problem.hits(release.substr(std::strlen(problem.prefix)))) continue;
    findings.push_back(
        FormatTextArg(Text(problem.text), FindStringResourceUtf8(problem.report, "").c_str()));
  }
  return findings;
}

// Compares the partitions the kernel lists with the nodes under /dev. Missing nodes and nodes with
// other numbers are collected apart, so each group gets its own heading within one finding.
std::string CheckDeviceNodes() {
  std::string missing;
  std::string conflicts;
  const std::string dev = PathOf(Common::SystemPath::kDev);
  for (const Partition& p : ReadScsiPartitions()) {
    const std::string node = dev + "/" + p.name;
    struct stat info {};
    if (stat(node.c_str(), &info) != 0) {
      missing += Formatted("%s(%u,%u)\n", p);
    } else if (major(info.st_rdev) != p.major || minor(info.st_rdev) != p.minor) {
      char line[1024];
      std::snprintf(line, sizeof line, "%s(%u,%u) -> %s(%u,%u)\n", p.name.c_str(), p.major, p.minor,
                    node.c_str(), major(info.st_rdev), minor(info.st_rdev));
      conflicts += line;
    }
  }
  std::string finding;
  if (!missing.empty()) finding += "\n" + std::string(Text(MSG_DEVICES_MISSING)) + missing;
  if (!conflicts.empty()) finding += "\n" + std::string(Text(MSG_DEVICES_CONFLICT)) + conflicts;
  return finding;
}

std::string CheckUtf8Module() {
  if (!TestDefConfigFlag(LV_UTF8_CHECK)) return {};
  int first = 0;
  // The parts are compared as whole numbers: 12.3 ends here, while 12.10 and 13.0 go on. An
  // unreadable release ends here too.
  int second = 0;
  // Releases after 12.3 keep file names in UTF-8 through that module.
  if (!ReadLsbRelease(first, second) || !(first > 12 || (first == 12 && second > 3))) return {};
  const std::string dir =
      PathOf(Common::SystemPath::kLibModules) + "/" + GetKernelRelease() + "/kernel/fs/nls/";
  // The module may be stored plain or compressed, and one of the four names is enough for no
  // finding.
  for (const char* name : {"nls_utf8.ko", "nls_utf8.ko.zst", "nls_utf8.ko.xz", "nls_utf8.ko.gz"}) {
    struct stat info {};
    if (stat((dir + name).c_str(), &info) == 0) return {};
  }
  return Text(MSG_UTF8_MODULE_MISSING);
}

std::string CheckKernelCompilerMatch() {
  const std::string package = get_kernel_package_rpm();
  // The compilers are compared only when the package name contains one of these two texts; an
  // empty name ends here as well.
  if (package.find("kernel-lt") == std::string::npos &&
      package.find("kernel-ml") == std::string::npos) {
    return {};
  }
  std::string kernelGcc;
  std::string installedGcc;
  // True means no finding. Otherwise both strings go into the message, the installed compiler
  // first, which is the reverse of their order in this call.
  if (CompareGccVersions(kernelGcc, installedGcc)) return {};
  return FormatTextArgs2(Text(MSG_GCC_VERSION_MISMATCH), installedGcc.c_str(), kernelGcc.c_str());
}

bool HasSwapFile() {
  std::FILE* file = std::fopen(PathOf(Common::SystemPath::kProcSwaps).c_str(), "r");
  if (file == nullptr) return false;
  char line[1024];
  bool found = false;
  if (std::fgets(line, sizeof line, file) != nullptr) {  // the header
    while (!found && std::fgets(line, sizeof line, file) != nullptr) {
      // Both start empty, so a line with only one word leaves the type empty and the name alone
      // decides.
      char name[256] = {};
      char type[32] = {};
      if (std::sscanf(line, "%255s %31s", name, type) < 1) continue;
      // "/swapfile file" is found, "/dev/sda2 partition" is not. Either condition suffices, so a
      // name outside /dev/ counts whatever its type.
      found = std::strcmp(type, "file") == 0 || std::strncmp(name, "/dev/", 5) != 0;
    }
  }
  SafeFClose(file);
  return found;
}

std::string CheckSwapFileSupport() {
  if (!HasSwapFile()) return {};
  const std::string release = GetKernelRelease();
  const std::string header =
      PathOf(Common::SystemPath::kLibModules) + "/" + release + "/build/include/linux/blk_types.h";
  // A 2.6 kernel is reported without opening the header; for later ones the header decides.
  if (StartsWith(release, "2.6.") || HeaderLacksSwapFlag(header)) {
    return Text(MSG_SWAP_FILE_UNSUPPORTED);
  }
  return {};
}

std::string CollectSystemWarnings() {
  std::vector<std::string> findings = CheckKnownKernelProblems(GetKernelRelease());
  for (std::string (*check)() :
       {&CheckDeviceNodes, &CheckUtf8Module, &CheckKernelCompilerMatch, &CheckSwapFileSupport}) {
    findings.push_back(check());
  }
  std::string list;
  for (const std::string& finding : findings) {
    // Empty results are dropped here, which lets each check return an empty text for "nothing
    // found".
    if (!finding.empty()) list += "* " + finding + "\n";
  }
  return list;
}

void ShowSystemWarnings() {
  const std::string list = CollectSystemWarnings();
  // Nothing is logged or asked when no check found anything.
  if (list.empty()) return;
  const std::string text = std::string(Text(MSG_SYSTEM_ISSUES_DETECTED)) + "\n\n" + list;
  const char* title = Text(MSG_UI_WARNING);
  // The text is passed as an argument and not as the format, so a percent sign in a finding is
  // printed as it is.
  TraceLog::Warning("%s:%s", title, text.c_str());
  Setup::Question question;
  question.title = title;
  question.text = text;
  question.buttons = {Text(MSG_OK)};
  question.layout = Setup::Layout::kWideText;
  question.unattended = {std::nullopt, std::string(title) + "\n" + text, Setup::Stream::kOutput};
  // The answer is not used: with a single button there is nothing to decide, and the installation
  // goes on.
  Setup::CurrentOperator().Ask(question);
}
