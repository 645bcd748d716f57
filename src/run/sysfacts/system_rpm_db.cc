/*
 * Keeps the run's rpm questions from creating a database on a machine that has none, and removes
 * one that its commands made all the same. SystemRpmDbOption asks rpm once for the database path,
 * notes whether it was missing, and points rpm to an empty directory while it stays missing.
 * RemoveRpmDbMadeByTheRun relies on that note, so it does nothing unless SystemRpmDbOption ran
 * before it. Both work on one shared state without a lock.
 */
#include "run/sysfacts/system_rpm_db.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/base/run_value.h"
#include "core/linux/unique_fd.h"
#include "files/linux/remove_tree.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "run/log/trace_log.h"
#include "run/util/resource_extract.h"
#include "run/util/temp_dir.h"
#include "run/util/trusted_dirs.h"

namespace {

struct RpmDbState {
  bool asked = false;
  std::string database;         // where rpm keeps its default database, "" when it did not say
  bool missingAtFirst = false;  // no database there when the run first asked
  std::string standIn;          // the run's empty database directory, once made
};

RpmDbState& State() {
  static RpmDbState state;
  return state;
}

// The function given here puts the whole state back to its defaults, after which the path is asked
// for and judged anew.
const Common::RunValue kState([] { State() = RpmDbState{}; });

Common::CommandOptions CleanLibraries() {
  Common::CommandOptions options;
  options.cleanLibraryEnvironment = true;
  return options;
}

// rpm's answer without opening its database; "" for a failure or an answer that is no
// absolute path (an unknown macro comes back as it was written).
std::string AskDatabasePath() {
  std::string output;
  const int status = Common::CommandRunner::Current().Run(
      WithSavedLibraryPath("rpm --eval '%{_dbpath}' 2>/dev/null"), CleanLibraries(), &output);
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  // Trailing line ends are already cut, so one that is left means an answer of several lines,
  // which is refused.
  const bool path = output.starts_with('/') && output.find('\n') == std::string::npos;
  return status == 0 && path ? output : std::string();
}

bool Exists(const std::string& path) {
  struct stat info {};
  // lstat looks at the name itself, so even a link whose target is gone counts as an existing
  // database.
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string WithSavedLibraryPath(const std::string& command) {
  // The shell fills in the saved value when the command runs, or an empty one when the variable is
  // unset. The assignment covers only the first simple command of the line, not later parts of a
  // pipe or list.
  return "LD_LIBRARY_PATH=\"${TOLVANE_SAVED_LD_LIBRARY_PATH:-}\" " + command;
}

std::string SystemRpmDbOption() {
  RpmDbState& state = State();
  if (!state.asked) {
    // Set before asking, so a failed answer is kept as well and rpm is not asked again.
    state.asked = true;
    state.database = AskDatabasePath();
    state.missingAtFirst = !state.database.empty() && !Exists(state.database);
  }
  // Existence is tested on each call: once an installation has created the database, the option
  // disappears and questions go to the real one.
  if (state.database.empty() || Exists(state.database)) return {};
  // The directory is reused as long as it passes this test; at first the name is empty and one is
  // made.
  if (!IsOwnPrivateDirectory(state.standIn)) {
    state.standIn = MakeRunPrivateDirectory(GetTempDir(), "mvsetup-rpmdb.");
    if (state.standIn.empty()) {
      TraceLog::Warning("Cannot make an empty RPM DB directory in %s: %s", GetTempDir().c_str(),
                        std::strerror(errno));
      // Without the option rpm falls back to its default database path.
      return {};
    }
    TraceLog::Info("No RPM DB in %s: questions to the system's RPM DB go to the empty %s.",
                   state.database.c_str(), state.standIn.c_str());
  }
  // The leading space lets a caller append the result to a command, whether it is empty or not.
  return " --dbpath " + ShellQuote(state.standIn);
}

void RemoveRpmDbMadeByTheRun() {
  RpmDbState& state = State();
  if (!state.missingAtFirst || !Exists(state.database)) return;
  const std::string& database = state.database;
  // Judged and removed below its parent's descriptor: a link put at the name meanwhile is
  // refused, or goes as a link.
  const std::size_t slash = database.find_last_of('/');
  // "/var/lib/rpm" is split into the parent "/var/lib" and the name "rpm"; for a name directly
  // below the root the parent is "/".
  const std::string name = database.substr(slash + 1);
  const Common::UniqueFd parent(open(slash == 0 ? "/" : database.substr(0, slash).c_str(),
                                     O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const Common::UniqueFd dir(
      parent ? openat(parent.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
             : -1);
  if (!dir || !IsTrustedRpmDbDir(dir.get())) {
    TraceLog::Warning("RPM DB in %s appeared during this run but is not root's alone, kept.",
                      database.c_str());
    return;
  }
  std::string packages;
  const int status = Common::CommandRunner::Current().Run(
      WithSavedLibraryPath("rpm -qa --dbpath " + ShellQuote(database) + " 2>/dev/null"),
      CleanLibraries(), &packages);
  // Removal needs both a successful query and empty output; a failed query proves nothing about
  // the content, so the database stays.
  if (status != 0 || !packages.empty()) {
    TraceLog::Info("RPM DB in %s was made during this run and holds packages, kept.",
                   database.c_str());
    return;
  }
  const RemoveTreeResult result = RemoveTreeAt(parent.get(), name);
  TraceLog::Info(
      "Removed the RPM DB %s that this run's commands made, holding no package, "
      "status %d",
      database.c_str(), result.error);
  // Cleared whatever the removal returned, so it is tried once. The branches above that keep the
  // database leave the flag set, and a later call judges it again.
  state.missingAtFirst = false;
}

bool IsTrustedRpmDbDir(const std::string& databaseDir) {
  const Common::UniqueFd dir(
      open(databaseDir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // A missing directory, or a link in its place, fails to open and gives false.
  return dir && IsTrustedRpmDbDir(dir.get());
}

bool IsTrustedRpmDbDir(int fd) {
  struct stat st {};
  // Owned by root and writable by neither group nor others: mode 0755 passes, 0775 does not.
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
