/*
 * Answers questions about rpm databases by running rpm command lines and judging them mostly by
 * exit status, and keeps the product's own database in working order. Preparation keeps the
 * database already in the product data directory, or else walks the given home directories and
 * copies the first acceptable one across. Repair is a separate path that probes, rebuilds, probes
 * again, and starts afresh only when the files hold no data. Both paths log their failures and
 * return nothing, so a caller learns the outcome only by querying the database afterwards. Nothing
 * is remembered between calls; the state is on disk.
 */
#include "engine/method/rpm_database.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/linux/system_paths.h"
#include "core/linux/unique_fd.h"
#include "files/linux/remove_tree.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "run/detect/system_detect.h"
#include "run/log/trace_log.h"
#include "run/product/product_dirs.h"

namespace {

// Capabilities the base system of every supported distribution has, by prefix.
constexpr const char* kBaseSystemPrefixes[] = {"bash",
                                               "/bin/sh",
                                               "cdrecord",
                                               "cpio",
                                               "coreutils",
                                               "findutils",
                                               "gawk",
                                               "glibc",
                                               "grep",
                                               "gzip",
                                               "libc.so.6",
                                               "libdl.so.2",
                                               "libm.so.6",
                                               "libncurses.so.5",
                                               "libpthread.so.0",
                                               "librt.so.1",
                                               "libstdc++.so.6",
                                               "libutil.so.1",
                                               "mktemp",
                                               "modutils",
                                               "rpm",
                                               "sed",
                                               "tar",
                                               "libX",
                                               "libfontconfig.so.1",
                                               "postgresql-server"};

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const std::string& ProductDataDir() {
  return Common::GetSystemPath(Common::SystemPath::kProductDataDir);
}

// The first home directory, in order, whose database knows the product and may be taken.
std::string FindHomeDatabase(const std::set<std::string>& homes) {
  for (const std::string& home : homes) {
    const std::string database = AppendRpmDbDir(home);
    struct stat st {};
    // lstat does not follow links, so even a dangling link counts as present and goes on to the
    // trust check instead of being passed over without a warning.
    if (lstat(database.c_str(), &st) != 0) continue;
    if (!IsTrustedRpmDbDir(database)) {
      TraceLog::Warning(
          "RPM DB in %s is not a directory of root that only root may write, "
          "skipping it.",
          database.c_str());
      continue;
    }
    // Asked only after the trust check, so rpm is never pointed at a rejected directory. A
    // database that does not know the product is passed over without a log line, and the search
    // goes on.
    if (IsRpmDbAt(home)) return home;
  }
  return {};
}

Common::CommandOptions CleanLibraries() {
  Common::CommandOptions options;
  options.cleanLibraryEnvironment = true;
  return options;
}

// rpm's own word on the database: whether it can list what it holds.
bool RpmCanUse(const std::string& database) {
  // The listing itself is thrown away and only the exit status counts, so a sound database with no
  // packages in it is usable too.
  const std::string command =
      WithSavedLibraryPath("rpm -qa --dbpath " + ShellQuote(database) + " >/dev/null 2>&1");
  return Common::CommandRunner::Current().Run(command, CleanLibraries(), nullptr) == 0;
}

// The exit status is dropped on purpose of the sequence: callers run RpmCanUse afterwards, which
// judges the database itself. `operation` goes into the shell line unquoted, so it must be a plain
// option such as "--rebuilddb".
void RunRpmOnDatabase(const char* operation, const std::string& database) {
  const std::string command = WithSavedLibraryPath(std::string("rpm ") + operation + " --dbpath " +
                                                   ShellQuote(database) + " >/dev/null 2>&1");
  Common::CommandRunner::Current().Run(command, CleanLibraries(), nullptr);
}

// What a creation cut short leaves: nothing but empty regular files. The shared-memory
// index of sqlite ("-shm") holds nothing the other files do not; anything else (a file with
// bytes, a directory, a link) may be data and keeps the database where it is.
bool HoldsNoData(const std::string& database) {
  DIR* dir = opendir(database.c_str());
  // A directory that cannot be read counts as holding data, so doubt leaves the database where it
  // is. One with no entries at all counts as holding none.
  if (dir == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    const std::string path = database + "/" + name;
    // lstat sees a link as a link, so it fails the regular-file test whatever it points to. An
    // empty "Packages" beside a 32768-byte "rpmdb.sqlite-shm" passes; a single byte in "Packages"
    // ends the search with false.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_size != 0 && !name.ends_with("-shm"))) {
      empty = false;
      break;
    }
  }
  closedir(dir);
  return empty;
}

// The first of "<database>.broken", "<database>.broken.1", ... that does not exist.
std::string UnusedAsideName(const std::string& database) {
  struct stat st {};
  for (int n = 0;; ++n) {
    const std::string name = database + ".broken" + (n == 0 ? "" : "." + std::to_string(n));
    // A dangling link also occupies a name here. With ".rpmdb.broken" taken, n = 1 gives
    // ".rpmdb.broken.1", so an earlier set-aside database is not replaced by the rename.
    if (lstat(name.c_str(), &st) != 0) return name;
  }
}

// rpm rebuilds into "<database>rebuilddb.<pid>" beside the database and leaves that
// directory behind when the rebuild fails: the empty ones go (a directory that holds
// anything is left to whoever made it).
void RemoveEmptyRebuildDirectories(const std::string& database) {
  const std::size_t slash = database.find_last_of('/');
  if (slash == std::string::npos) return;
  // For "/var/lib/Tolvane/.rpmdb" the parent is "/var/lib/Tolvane" and the prefix
  // ".rpmdbrebuilddb.". A database directly below the root has its slash at 0, where the substring
  // would be empty, hence "/".
  const std::string parent = slash == 0 ? "/" : database.substr(0, slash);
  const std::string prefix = database.substr(slash + 1) + "rebuilddb.";
  const Common::UniqueFd parentFd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parentFd) return;
  for (const std::string& name : DirectoryEntryNames(parentFd.get())) {
    // At least one character must follow the prefix, and all of them must be digits:
    // ".rpmdbrebuilddb.4711" is taken, while ".rpmdbrebuilddb." and ".rpmdbrebuilddb.47a" are left
    // alone.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
      continue;
    }
    // Through the parent's descriptor: a link put in its place is not followed, and a
    // directory that is not empty is not removed.
    if (unlinkat(parentFd.get(), name.c_str(), AT_REMOVEDIR) == 0) {
      TraceLog::Info("Removed the empty %s/%s the rebuild of the RPM DB left.", parent.c_str(),
                     name.c_str());
    }
  }
}

// To be called only once HoldsNoData has agreed. The old directory is renamed within its parent
// rather than deleted, so its files stay available. When the rename fails nothing is created,
// because the old files would still be in the way of "--initdb".
void MakeDatabaseAnew(const std::string& database) {
  const std::string aside = UnusedAsideName(database);
  if (rename(database.c_str(), aside.c_str()) != 0) {
    TraceLog::Error("Failed to move the unusable RPM DB %s aside: %s", database.c_str(),
                    std::strerror(errno));
    return;
  }
  TraceLog::Warning("RPM DB in %s held no data, moved it aside to %s.", database.c_str(),
                    aside.c_str());
  RunRpmOnDatabase("--initdb", database);
  if (RpmCanUse(database)) {
    TraceLog::Info("RPM DB in %s made anew.", database.c_str());
  } else {
    TraceLog::Error("Failed to make RPM DB in %s anew.", database.c_str());
  }
}

void CopyDatabase(const std::string& home) {
  const std::string& target = ProductDataDir();
  TraceLog::Info("Need to copy it to %s.", target.c_str());
  Common::CommandRunner& runner = Common::CommandRunner::Current();
  // cp does not create missing parents, so the data directory has to exist before the copy.
  runner.Run("mkdir -p " + target, {}, nullptr);
  const std::string copy = CustomRpmDbDir();
  const int status =
      runner.Run("cp -a " + ShellQuote(AppendRpmDbDir(home)) + " " + copy, {}, nullptr);
  if (status != 0) {
    TraceLog::Error("Failed to copy RPM DB to %s.", target.c_str());
    return;
  }
  // The source was checked before the copy; what arrived is checked again, so that a
  // directory swapped in meanwhile (cp -a keeps its owner, or copies a link as a link)
  // is not used.
  if (!IsTrustedRpmDbDir(copy)) {
    // Removed rather than left behind, because a later PrepareCustomRpmDatabase keeps a database
    // it finds at this place.
    RemoveTree(copy);
    TraceLog::Error("The copied RPM DB in %s is not a directory of root, removed it.",
                    copy.c_str());
    return;
  }
  TraceLog::Info("RPM DB successfully copied to %s.", target.c_str());
}

}  // namespace

// The check for a trailing slash keeps "/" from giving "//.rpmdb". An empty directory gives
// "/.rpmdb" as well.
std::string AppendRpmDbDir(const std::string& directory) {
  if (!directory.empty() && directory.back() == '/') return directory + ".rpmdb";
  return directory + "/.rpmdb";
}

std::string CustomRpmDbDir() { return AppendRpmDbDir(ProductDataDir()); }

bool IsRpmDbAt(const std::string& directory) {
  const std::string database = AppendRpmDbDir(directory);
  // Without the directory there is nothing to ask, and no rpm process is started.
  if (!IsDirectory(database)) return false;
  // "rpm -q -f" succeeds only when an installed package owns the path, so an intact database
  // without the product answers false just as an unusable one does.
  const std::string command =
      WithSavedLibraryPath("rpm -q -f " + ShellQuote(GetProductLibDir()) + " --dbpath " +
                           ShellQuote(database) + " >/dev/null 2>&1");
  return Common::CommandRunner::Current().Run(command, {}, nullptr) == 0;
}

bool RpmWhatProvides(const std::string& capability, bool customDb) {
  std::string command = "rpm -q --whatprovides " + ShellQuote(capability);
  // SystemRpmDbOption() is appended without a space in between, so it has to be empty or bring its
  // own leading space.
  command += customDb ? " --dbpath " + CustomRpmDbDir() : SystemRpmDbOption();
  command += " >/dev/null 2>&1";
  return Common::CommandRunner::Current().System(WithSavedLibraryPath(command)) == 0;
}

bool IsProvidedBySystem(const std::string& capability) {
  // The name may stand anywhere in the capability, so "libpam.so.0()(64bit)" matches too. When
  // neither ldd nor the library directory shows the library, the question is not settled: it falls
  // through to the custom database.
  if (capability.find("libpam.so.0") != std::string::npos &&
      (!FindLibraryByLdd("libpam.so.0",
                         Common::GetSystemPath(Common::SystemPath::kBinDir) + "/login")
            .empty() ||
       access((Common::GetSystemPath(Common::SystemPath::kLibRootDir) + "/libpam.so.0").c_str(),
              R_OK) == 0)) {
    return true;
  }
  for (const char* prefix : kBaseSystemPrefixes) {
    // rfind with position 0 tries only the start of the string, which makes this a prefix test:
    // "libX11.so.6" passes through "libX" and "glibc-common" through "glibc", without starting
    // rpm.
    if (capability.rfind(prefix, 0) == 0) return true;
  }
  return RpmWhatProvides(capability, true);
}

std::set<std::string> GetHomeDirectories() {
  std::set<std::string> homes;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  // The position in the account list belongs to the whole process, so it is rewound first;
  // otherwise a walk begun elsewhere would make this one start in the middle.
  setpwent();
  while (getpwent_r(&entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    // The set stores its own copy of the path, which matters because the next account overwrites
    // the buffer. Accounts sharing a home directory add it once.
    if (found->pw_dir != nullptr && found->pw_dir[0] != '\0') homes.insert(found->pw_dir);
  }
  endpwent();
  return homes;
}

void RepairCustomRpmDatabase() {
  const std::string database = CustomRpmDbDir();
  struct stat st {};
  // None yet: rpm makes it. One that is not root's alone is never touched here.
  if (lstat(database.c_str(), &st) != 0 || !IsTrustedRpmDbDir(database)) return;
  if (RpmCanUse(database)) return;
  TraceLog::Warning("RPM DB in %s cannot be used, rebuilding it.", database.c_str());
  // Rebuilding comes before any look at the files, since it is the step that can save existing
  // packages. The leftovers are cleared before the verdict, so they go whether or not the rebuild
  // helped.
  RunRpmOnDatabase("--rebuilddb", database);
  RemoveEmptyRebuildDirectories(database);
  if (RpmCanUse(database)) {
    TraceLog::Info("RPM DB in %s rebuilt.", database.c_str());
    return;
  }
  if (!HoldsNoData(database)) {
    TraceLog::Error("RPM DB in %s is still unusable and holds data, left as it is.",
                    database.c_str());
    return;
  }
  MakeDatabaseAnew(database);
}

void PrepareCustomRpmDatabase(const std::set<std::string>& homes) {
  const std::string& target = ProductDataDir();
  if (IsRpmDbAt(target)) {
    TraceLog::Info("RPM DB was found in %s.", target.c_str());
    return;
  }
  TraceLog::Info("RPM DB was not found in %s. Trying to detect its location.", target.c_str());
  const std::string home = FindHomeDatabase(homes);
  if (home.empty()) {
    TraceLog::Error("Location of RPM DB was not detected.");
    // The product's directory being there already means an update, where a missing database
    // deserves the second message; on a first installation there is none to find.
    if (IsDirectory(GetProductLibDir())) {
      TraceLog::Error("Could not detect location of RPM database on Debian system during update.");
    }
    return;
  }
  TraceLog::Info("RPM DB was found in %s directory.", home.c_str());
  // An account may have the product data directory as its home, and then the database is already
  // in place and must not be copied onto itself.
  if (home != target) CopyDatabase(home);
}

bool QueryInstalledRpmVersions(const std::string& name, bool customDb,
                               std::vector<std::string>& versions) {
  // rpm receives a backslash and an "n" inside single quotes and turns them into a line break
  // itself, giving one version per line.
  std::string command = "rpm -q --qf '%{VERSION}\\n' " + ShellQuote(name);
  command += customDb ? " --dbpath " + ShellQuote(CustomRpmDbDir()) : SystemRpmDbOption();
  command += " 2>/dev/null";
  Common::CommandOptions options;
  options.cleanLibraryEnvironment = true;
  std::string output;
  // A package that is not installed also makes rpm fail, so false covers that case as well as a
  // broken query. Nothing has been appended by then.
  if (Common::CommandRunner::Current().Run(WithSavedLibraryPath(command), options, &output) != 0) {
    return false;
  }
  std::size_t start = 0;
  // For "1.2\n1.3\n" the breaks at 3 and 7 give "1.2" and "1.3", and start = 8 ends the loop. A
  // last line without a break is still taken, empty lines are skipped, and repeated versions are
  // kept.
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    if (end > start) versions.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return true;
}
