// The distribution table: parsing its lines and matching its entries against the machine.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"
#include "run/detect/system_detect.h"
#include "run/sysfacts/system_facts.h"

namespace {

// Pairs a flag's spelling in the table with its LV_ bit; ParseFlags walks these pairs to turn text
// into a mask.
struct FlagName {
  const char* name;
  std::uint32_t bit;
};

// Searched from the top; the table file spells these names in any letter case.
constexpr FlagName kFlagNames[] = {
    {"LV_MANUAL", LV_MANUAL},
    {"LV_BROKEN_AUTOINSTALL", LV_BROKEN_AUTOINSTALL},
    {"LV_VIRTUOZZO", LV_VIRTUOZZO},
    {"LV_FORCE_CPIO", LV_FORCE_CPIO},
    {"LV_CONFIG_FROM_BOOT", LV_CONFIG_FROM_BOOT},
    {"LV_TUNE_CJK_TERMINAL", LV_TUNE_CJK_TERMINAL},
    {"LV_CHECK_32BIT_PAM", LV_CHECK_32BIT_PAM},
    {"LV_DKMS_NO_CLEAN_KERNEL", LV_DKMS_NO_CLEAN_KERNEL},
    {"LV_KERNEL_SRC_IN_SOURCE", LV_KERNEL_SRC_IN_SOURCE},
    {"LV_DEEP_RPMDB_CHECK", LV_DEEP_RPMDB_CHECK},
    {"LV_USE_YUM_INSTALL", LV_USE_YUM_INSTALL},
    {"LV_USE_CIFS_MOUNT", LV_USE_CIFS_MOUNT},
    {"LV_UTF8_CHECK", LV_UTF8_CHECK},
    {"LV_DKMS_EXPLICIT_MODULES_DIR_KERNEL", LV_DKMS_EXPLICIT_MODULES_DIR_KERNEL},
    {"LV_VIRTUOZZO_LINUX", LV_VIRTUOZZO_LINUX},
    {"LV_USE_APT_INSTALL", LV_USE_APT_INSTALL},
    {"LV_NO_OSTREL", LV_NO_OSTREL},
    {"LV_BROKEN_GLIBC_RESOLVE", LV_BROKEN_GLIBC_RESOLVE},
    {"LV_INSTALL_JAVA8_FOR_TMS_VIA_YUM", LV_INSTALL_JAVA8_FOR_TMS_VIA_YUM},
    {"LV_INSTALL_JAVA8_FOR_TMS_VIA_APT", LV_INSTALL_JAVA8_FOR_TMS_VIA_APT},
    {"LV_TRY_TO_BUILD_FSGUARD", LV_TRY_TO_BUILD_FSGUARD},
    {"LV_NO_DKMS_CLOUD_LINUX", LV_NO_DKMS_CLOUD_LINUX},
    {"LV_CERT_EXTENDED_KEY", LV_CERT_EXTENDED_KEY},
    {"LV_DEBIAN11_LINUX", LV_DEBIAN11_LINUX},
    {"LV_PROXMOX_VIRTUAL_ENVIRONMENT", LV_PROXMOX_VIRTUAL_ENVIRONMENT},
    {"LV_USE_ZYPPER_INSTALL", LV_USE_ZYPPER_INSTALL},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The lengths are compared first: a view carries no terminator, so strncasecmp may look at
// a.size() characters at most, and equal lengths keep a mere prefix such as "LV_VIRTUOZZO" from
// matching "LV_VIRTUOZZO_LINUX".
bool EqualsNoCase(std::string_view a, const char* b) {
  return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// Tokens separated by blanks, '|' and ','; unknown names add nothing.
std::uint32_t ParseFlags(std::string_view value) {
  std::uint32_t flags = 0;
  std::size_t start = 0;
  while (start < value.size()) {
    // Without a further separator find_first_of gives npos, which the minimum turns into the end
    // of the value, so the last token is taken too. In "lv_manual | LV_UTF8_CHECK" the tokens are
    // "lv_manual", two empty ones around the bar, and "LV_UTF8_CHECK"; the empty ones set no bit.
    const std::size_t end = std::min(value.find_first_of(" |,", start), value.size());
    const std::string_view token = value.substr(start, end - start);
    for (const FlagName& flag : kFlagNames) {
      if (!token.empty() && EqualsNoCase(token, flag.name)) {
        flags |= flag.bit;
        break;
      }
    }
    start = end + 1;
  }
  return flags;
}

// Ids are compared with their letter case, unlike field and flag names. A new id goes to the end,
// which keeps the file order that MatchDefConfig depends on for its first match. The reference
// holds only until the next entry is added, so ParseLine uses it within a single line.
DefConfigEntry& EntryFor(std::vector<DefConfigEntry>& entries, std::string_view id) {
  for (DefConfigEntry& entry : entries) {
    if (entry.id == id) return entry;
  }
  entries.push_back(DefConfigEntry{std::string(id), {}, {}, 0});
  return entries.back();
}

// Takes one "id.field=value" line: "centos7.substr= release 7" sets the substr of entry centos7 to
// "release 7". Blanks are dropped before the key and around the value but not before the '=', so
// the field name must touch it.
void ParseLine(std::string_view line, std::vector<DefConfigEntry>& entries) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  if (line.empty() || line.front() == '#' || line.front() == '\r' || line.front() == '\n') return;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = line.substr(0, equals);
  std::string_view value = line.substr(equals + 1);
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && std::strchr(" \t\r\n", value.back()) != nullptr) value.remove_suffix(1);
  // An empty value is passed over before EntryFor runs, so it neither creates an entry nor clears
  // a field set earlier.
  if (value.empty()) return;
  // The first dot ends the id, so an id cannot contain one.
  const std::size_t dot = key.find('.');
  if (dot == std::string_view::npos) return;
  // The entry is made before the field name is checked, so an unknown field still registers the id
  // and its place in the order.
  DefConfigEntry& entry = EntryFor(entries, key.substr(0, dot));
  const std::string_view name = key.substr(dot + 1);
  if (EqualsNoCase(name, "file")) {
    entry.file = value;
  } else if (EqualsNoCase(name, "substr")) {
    entry.substr = value;
  } else if (EqualsNoCase(name, "flags")) {
    // A repeated flags line replaces the earlier mask; the two are not combined.
    entry.flags = ParseFlags(value);
  }
}

// The root is put in front as plain text with no separator added, so the path has to bring its own
// leading slash unless the root ends with one.
std::string UnderDetectRoot(const std::string& path) {
  return Common::GetSystemPath(Common::SystemPath::kDetectRoot) + path;
}

bool FileContains(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(UnderDetectRoot(path).c_str(), "r");
  if (file == nullptr) return false;
  // An empty text counts as found once the file has opened, and nothing is read.
  bool found = text.empty();
  char line[1024];
  // The text is sought in one piece at a time: a line, or at most 1023 characters of it.
  while (!found && std::fgets(line, sizeof line, file) != nullptr) {
    found = std::strstr(line, text.c_str()) != nullptr;
  }
  SafeFClose(file);
  return found;
}

// A package tool in the machine's /usr/bin, below the detection root.
bool ToolExists(const char* name) {
  struct stat info {};
  const std::string path = Common::GetSystemPath(Common::SystemPath::kUsrBinDir) + "/" + name;
  return stat(UnderDetectRoot(path.c_str()).c_str(), &info) == 0;
}

// Used when no table entry matches: the package tool present picks a generic id and one install
// flag. The order decides on a machine with several tools, so apt-get wins over yum or dnf, and
// these over zypper. The kernel fields filled earlier stay as they are.
void ApplyFallback(SystemInfo& info) {
  if (ToolExists("apt-get")) {
    info.systemId = "unknown-deb";
    info.flags = LV_USE_APT_INSTALL;
  } else if (ToolExists("yum") || ToolExists("dnf")) {
    info.systemId = "unknown-rpm";
    info.flags = LV_USE_YUM_INSTALL;
  } else if (ToolExists("zypper")) {
    info.systemId = "unknown-zypper";
    info.flags = LV_USE_ZYPPER_INSTALL;
  } else {
    info.systemId = "unknown";
    info.flags = 0;
  }
}

}  // namespace

// True means just that the file opened: one without a usable line still ends MatchDefConfig's
// search for a table.
bool ReadDefConfig(const char* path, std::vector<DefConfigEntry>& entries) {
  std::FILE* file = path != nullptr ? std::fopen(path, "r") : nullptr;
  if (file == nullptr) return false;
  // A line longer than the buffer is read in pieces, each taken as a line of its own.
  char line[4096];
  while (std::fgets(line, sizeof line, file) != nullptr) ParseLine(line, entries);
  SafeFClose(file);
  return true;
}

SystemInfo MatchDefConfig(const char* const* paths, std::size_t count, const std::string& release) {
  SystemInfo info;
  info.kernelRelease = release.empty() ? GetUnameRelease() : release;
  info.kernelVersionCode = VersionTextToCode(info.kernelRelease.c_str());
  std::vector<DefConfigEntry> entries;
  bool read = false;
  // The first table that opens ends the loop; tables are not merged. When none opens, the list
  // stays empty and the fallback decides.
  for (std::size_t i = 0; i < count && !read; ++i) read = ReadDefConfig(paths[i], entries);
  for (const DefConfigEntry& entry : entries) {
    // Entries are tried in table order, so a specific one has to stand before a general one that
    // would match the same file. An entry without a file never matches.
    if (!entry.file.empty() && FileContains(entry.file, entry.substr)) {
      info.systemId = entry.id;
      info.flags = entry.flags;
      return info;
    }
  }
  ApplyFallback(info);
  return info;
}
