/*
 * Finds out what is installed by asking uninstallers, reading the version file or comparing
 * package versions, and gives each result as a ProductInfo. CollectProductInfos fills a map of
 * records by uninstaller path. GetInstalledProductInfo goes through AskUninstaller, which looks in
 * that map first, then runs the uninstaller with --product-info and, without an answer, with -v.
 * The version file and the rpm database hold only numbers, so both detections derive the edition
 * from the major version in DetectedRecord. Failures come back as records and not as exceptions,
 * so callers decide by the edition.
 */
#include "run/product/installed_product.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <tuple>

#include "core/base/run_value.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "core/linux/unique_fd.h"
#include "core/text/string_helpers.h"
#include "files/linux/shell_quote.h"
#include "files/posix/posix_dir.h"
#include "files/posix/posix_file.h"
#include "files/process/command_runner.h"
#include "files/xml/xml_reader.h"
#include "run/display/local_text.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/product/installed_product_impl.h"

namespace {

constexpr std::size_t kVersionFileLimit = 4096;

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The command's standard output when it exits with 0 and does not answer with its usage.
bool RunForAnswer(const std::string& command, std::string& output) {
  // The text is checked as well as the exit code because a program may print its usage for an
  // option it does not know and still exit with 0.
  return Common::CommandRunner::Current().Run(command, {}, &output) == 0 &&
         !Contains(output, "Usage:");
}

std::string VersionFilePath() {
  return Common::GetSystemPath(Common::SystemPath::kAgentHome) + "/var/ostrel/installer.version";
}

std::string DirectoryOf(const std::string& path) {
  // For "/uninstall" the result is empty, and the "/product_install.xml" the caller adds still
  // makes a path in the root directory.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The edition of an old uninstaller of major version 11, from the features its directory's
// "product_install.xml" lists.
int EditionOfVersion11(const std::string& uninstaller) {
  const std::string path = DirectoryOf(uninstaller) + "/product_install.xml";
  posix_dir errors("/");
  std::unique_ptr<ri_file> file(OpenPosixFile(errors, path.c_str(), O_RDONLY, true, 0));
  std::unique_ptr<XmlTag> root;
  std::int32_t line = 0;
  std::int32_t column = 0;
  // A file that does not open or does not parse leaves only the edition unknown; AskVersionOnly
  // still returns the version it has read.
  if (file == nullptr || !LoadXml(root, *file, line, column) || root == nullptr) {
    return TB_UNKNOWN;
  }
  bool agent = false;
  bool console = false;
  // Only direct children of the root element count. Both features must be listed for
  // TB_STANDALONE; one alone, or neither, gives TB_ADVANCED.
  for (const XmlTag* child : root->Children) {
    if (child->Name != "feature_def") continue;
    const std::string name = child->GetAttributeA("name", "");
    agent = agent || name == "KeepAndMendAgent";
    console = console || name == "ControlConsole";
  }
  return agent && console ? TB_STANDALONE : TB_ADVANCED;
}

// An uninstaller that does not know --product-info: its version, and the edition that
// version had.
ProductInfo AskVersionOnly(const std::string& uninstaller) {
  std::string output;
  ProductInfo info;
  // All three numbers must be read. An answer such as "12.5" fills major and minor only, so the
  // half-filled record is dropped for a zero one, as is any major above 12.
  if (!RunForAnswer(ShellQuote(uninstaller) + " -v", output) ||
      std::sscanf(output.c_str(), "%i.%i.%i", &info.major, &info.minor, &info.build) != 3 ||
      info.major > 12) {
    return {};
  }
  info.vendor = VENDOR_NONE;
  // So 12.x is the cloud edition and 10.x or lower the advanced one, while 11.x had two editions
  // and needs the look into its directory.
  info.edition = info.major == 12   ? TB_CLOUD
                 : info.major == 11 ? EditionOfVersion11(uninstaller)
                                    : TB_ADVANCED;
  return info;
}

ProductInfo AskUninstaller(const std::string& uninstaller) {
  // The key is the path as text, so a record is found only if the caller spells the path just as
  // find printed it for CollectProductInfos. A hit saves starting the uninstaller again.
  const auto cached = CollectedProductInfos().find(uninstaller);
  if (cached != CollectedProductInfos().end()) {
    TraceLog::Info("GetInstalledProductInfo %s, %s", uninstaller.c_str(),
                   FormatProductInfo(cached->second).c_str());
    return cached->second;
  }
  TraceLog::Info("GetInstalledProductInfo for %s is not found in map", uninstaller.c_str());
  const std::string answer = QueryUninstallerProductInfo(uninstaller);
  // Any answer with text settles the matter: one that does not parse gives the zero record, and -v
  // is tried only when there was no answer.
  if (!answer.empty()) return ParseProductInfo(answer);
  return AskVersionOnly(uninstaller);
}

// The version file's text, or false with the reason logged.
bool ReadVersionFile(const std::string& path, std::string& text) {
  Common::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    TraceLog::Info("DetectProductByVersionFile: cannot open %s", path.c_str());
    return false;
  }
  // One byte more than the limit, so that a file of 4096 bytes is accepted while a longer one
  // fills the buffer and is noticed below without reading all of it.
  char buffer[kVersionFileLimit + 1];
  std::size_t filled = 0;
  // A read may return fewer bytes than asked for, so it is repeated until the end of the file or a
  // full buffer. A read interrupted by a signal is tried again.
  while (filled < sizeof buffer) {
    const ssize_t n = read(fd.get(), buffer + filled, sizeof buffer - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled == sizeof buffer) {
    TraceLog::Warning("DetectProductByVersionFile: %s is too large", path.c_str());
    return false;
  }
  text.assign(buffer, filled);
  return true;
}

// "KEY=VALUE" lines; blank lines and those starting with '#' skipped, the last value wins.
std::map<std::string, std::string> ReadKeyValues(const std::string& text) {
  std::map<std::string, std::string> values;
  std::vector<std::string> lines;
  for (const std::string& raw : SplitByChar(text, '\n', lines)) {
    const std::string line = TrimBlanks(raw);
    if (line.empty() || line[0] == '#') continue;
    // The line is split at its first '=', and both halves are trimmed: "A = 1=2" gives the key "A"
    // and the value "1=2".
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    values[TrimBlanks(line.substr(0, equals))] = TrimBlanks(line.substr(equals + 1));
  }
  return values;
}

// The edition follows from the major version alone: 15 gives TB_ADVANCED, 20 and 26 give TB_CLOUD.
ProductInfo DetectedRecord(int major, int minor, int build) {
  return {major < 20 ? TB_ADVANCED : TB_CLOUD, major, minor, build, VENDOR_TOLVANE};
}

// "major.minor.build" with three numbers, the major above 10 and a build.
bool ReadRpmVersion(const std::string& version, ProductInfo& info) {
  const std::string text = TrimBlanks(version);
  const std::size_t first = text.find('.');
  if (first == std::string::npos) return false;
  const std::size_t second = text.find('.', first + 1);
  if (second == std::string::npos) return false;
  int major = 0;
  int minor = 0;
  int build = 0;
  // For "26.11.43601" the dots are at 2 and 5, so the middle part is the 5 - 2 - 1 = 2 characters
  // from 3, "11". The last part runs to the end of the text, so a fourth part as in
  // "26.11.43601.0" leaves a dot in it and is refused. `info` is written only on success.
  if (!ParseBuildNumber(text.substr(0, first), major) ||
      !ParseBuildNumber(text.substr(first + 1, second - first - 1), minor) ||
      !ParseBuildNumber(text.substr(second + 1), build) || major <= 10 || build == 0) {
    return false;
  }
  info = DetectedRecord(major, minor, build);
  return true;
}

const char* Catalogue(MessageId id) { return LocalText(GetMessageStringW(id), kNoFitting); }

}  // namespace

// The map is made on the first call, so it exists for any user, including code that runs while
// static objects are being initialised.
std::map<std::string, ProductInfo>& CollectedProductInfos() {
  static std::map<std::string, ProductInfo> infos;
  return infos;
}

namespace {

const Common::RunValue kCollected([] { CollectedProductInfos().clear(); });

}  // namespace

// An empty result means there was no answer; an uninstaller that exits with 0 but prints nothing
// counts the same.
std::string QueryUninstallerProductInfo(const std::string& uninstaller) {
  std::string output;
  if (!RunForAnswer(ShellQuote(uninstaller) + " --product-info", output)) return {};
  return output;
}

void CollectProductInfos(const std::string& directory) {
  std::string output;
  // If find exits with an error nothing is collected, even if it has printed some paths; those
  // uninstallers are then asked one by one in AskUninstaller.
  if (!RunForAnswer("find " + ShellQuote(directory) + " -name uninstall -type f 2>/dev/null",
                    output) ||
      output.empty()) {
    return;
  }
  std::vector<std::string> paths;
  for (const std::string& path : SplitByChar(output, '\n', paths)) {
    if (path.empty()) continue;
    const std::string answer = QueryUninstallerProductInfo(path);
    // An uninstaller without an answer is left out of the map on purpose of the lookup:
    // AskUninstaller then misses it and goes on to the -v query, which a stored zero record would
    // prevent.
    if (answer.empty()) continue;
    const ProductInfo info = ParseProductInfo(answer);
    TraceLog::Info("CollectProductInfos %s, %s", path.c_str(), FormatProductInfo(info).c_str());
    // emplace keeps a record already stored for the path, so a second collection adds new paths
    // but does not refresh old ones.
    CollectedProductInfos().emplace(path, info);
  }
}

ProductInfo GetInstalledProductInfo(const std::string& uninstaller, const std::string& metadata) {
  // TB_NONE is the starting point and stays if there is no executable uninstaller to ask.
  ProductInfo info{TB_NONE, 0, 0, 0, VENDOR_NONE};
  if (!uninstaller.empty() && access(uninstaller.c_str(), X_OK) == 0) {
    info = AskUninstaller(uninstaller);
  }
  // Metadata without a usable uninstaller means that a product is there but cannot be asked. The
  // record turns from TB_NONE to the zero record, which also brings the warning below.
  if (info.edition == TB_NONE && access(metadata.c_str(), F_OK) == 0) info = {};
  if (info.edition == TB_UNKNOWN) {
    TraceLog::Warning("The uninstaller of the installed product is broken or missing.");
  }
  return info;
}

ProductInfo DetectProductByVersionFile() {
  const std::string path = VersionFilePath();
  std::string text;
  if (!ReadVersionFile(path, text)) return {};
  std::map<std::string, std::string> values = ReadKeyValues(text);
  int major = 0;
  int minor = 0;
  int build = 0;
  // A missing key reads as an empty string through operator[], which ParseBuildNumber refuses, so
  // it counts as corruption. The minor version may be 0, the major and the build may not.
  if (text.find('\0') != std::string::npos || !ParseBuildNumber(values["MAJOR_VERSION"], major) ||
      !ParseBuildNumber(values["MINOR_VERSION"], minor) ||
      !ParseBuildNumber(values["BUILD_NUMBER"], build) || major == 0 || build == 0) {
    TraceLog::Warning("DetectProductByVersionFile: %s is corrupted", path.c_str());
    return {};
  }
  const ProductInfo info = DetectedRecord(major, minor, build);
  TraceLog::Warning("Installed product is detected from %s: %s", path.c_str(),
                    FormatProductInfo(info).c_str());
  return info;
}

ProductInfo DetectProductByRpmDb(RpmVersionSource* rpm, const std::set<std::string>& names) {
  if (rpm == nullptr) return {};
  std::vector<std::string> versions;
  for (const std::string& name : names) rpm->GetInstalledVersions(name, versions);
  bool found = false;
  ProductInfo best;
  for (const std::string& version : versions) {
    ProductInfo info;
    if (!ReadRpmVersion(version, info)) continue;
    // Tuples compare the major first, then the minor, then the build, so 15.0.100 beats 12.5.900.
    // Of equal versions the first one stays.
    if (!found || std::tie(info.major, info.minor, info.build) >
                      std::tie(best.major, best.minor, best.build)) {
      best = info;
      found = true;
    }
  }
  if (!found) return {};
  TraceLog::Warning("Installed product is detected from the RPM DB: %s",
                    FormatProductInfo(best).c_str());
  return best;
}

bool ConfirmEditionSwitch(const ProductInfo& installed) {
  const std::string question = std::string(Catalogue(MSG_EDITION_SWITCH_DETECTED)) +
                               "Tolvane Backup " + FormatFourPartVersion(installed);
  Setup::Question ask;
  ask.title = Catalogue(MSG_UI_WARNING);
  ask.text = question;
  ask.note = Catalogue(MSG_EDITION_SWITCH_DETAILS);
  ask.buttons = {Catalogue(MSG_UI_OK), Catalogue(MSG_UI_EXIT)};
  // Button 0 is the first entry of `buttons`, the OK text, so changing their order would turn the
  // answer round.
  return Setup::CurrentOperator().Ask(ask).button == 0;
}
