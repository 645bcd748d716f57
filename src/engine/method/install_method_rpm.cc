#include "engine/method/install_method_rpm.h"

#include <cstring>
#include <memory>

#include "core/base/run_value.h"
#include "core/linux/safe_close.h"
#include "core/text/narrow_copy.h"
#include "engine/method/install_method_rpm_impl.h"
#include "engine/method/rpm_command.h"
#include "engine/method/rpm_database.h"
#include "engine/package/package.h"
#include "engine/package/rpm_query.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "run/detect/system_detect.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/options/setup_options.h"
#include "run/util/temp_dir.h"

namespace {

constexpr const char* kUnit =
    "products/vaultkit/install/msi/linux_install/mvsetup_utils/install_method_rpm";

// " --dbpath <custom database>" with the custom database, else nothing.
std::string DatabaseOption() {
  return RpmMethodDecisions().useCustomRpmDb ? "--dbpath " + CustomRpmDbDir() : "";
}

const char* ForceDebian() {
  const RpmMethodState& state = RpmMethodDecisions();
  return state.forceDebianSupported && state.useCustomRpmDb ? "--force-debian" : "";
}

// Runs the command; a failure raises TransactionError with what rpm wrote on its standard
// error.
void RunOrRaise(const std::string& command, rpmProgress* progress) {
  std::FILE* capture = CreateAnonymousTempFile();
  if (RunRpmCommand(capture, command, progress) != 0) {
    std::rewind(capture);
    throw TransactionError(capture);
  }
  SafeFClose(capture);
}

// The database option of a question: the custom database, or the system's as questions
// reach it.
std::string QueryDatabaseOption() {
  return RpmMethodDecisions().useCustomRpmDb ? " " + DatabaseOption() : SystemRpmDbOption();
}

// False only when rpm says the database does not hold the package: a run killed after its
// "rpm -e", or a removal by hand, took it already, and it counts as removed.
bool IsInDatabase(const std::string& name) {
  const std::string query =
      WithSavedLibraryPath("rpm -q " + ShellQuote(name) + QueryDatabaseOption() + " 2>&1");
  Common::CommandOptions clean;
  clean.cleanLibraryEnvironment = true;
  std::string output;
  if (Common::CommandRunner::Current().Run(query, clean, &output) == 0 ||
      output.find("is not installed") == std::string::npos) {
    return true;
  }
  TraceLog::Info("Package %s is not in the RPM database any more, counted as removed.",
                 name.c_str());
  return false;
}

void RemoveConflicts(const Package& package) {
  std::vector<std::string> conflicts;
  package.GetConflicts(conflicts);
  for (const std::string& name : conflicts) {
    // As the package tool would: whatever is in the way goes, and what is not installed
    // is no failure. The product's own database is not asked here.
    std::FILE* capture = CreateAnonymousTempFile();
    RunRpmCommand(capture, "rpm -e " + ShellQuote(name) + SystemRpmDbOption(), nullptr);
    SafeFClose(capture);
  }
}

}  // namespace

RpmMethodState& RpmMethodDecisions() {
  static RpmMethodState state;
  return state;
}

namespace {

const Common::RunValue kDecisions([] { RpmMethodDecisions() = RpmMethodState{}; });

}  // namespace

void DecideRpmMethod() {
  RpmMethodState& state = RpmMethodDecisions();
  if (state.decided) return;
  const std::string query = WithSavedLibraryPath("rpm -q sed" + SystemRpmDbOption() + " 2>&1");
  Common::CommandOptions clean;
  clean.cleanLibraryEnvironment = true;
  std::string output;
  const int code = Common::CommandRunner::Current().Run(query, clean, &output);
  TraceLog::Info("Looking for sed in RPM DB, called command '%s', RetCode:%d, Output:\n%s",
                 query.c_str(), code, output.c_str());
  state.useCustomRpmDb = code != 0;
  const char* kind = state.useCustomRpmDb ? "custom" : "system";
  if (Options().forceSystemRpmDb) {
    TraceLog::Info("System RPM DB usage forced, bypassing checks.");
    state.useCustomRpmDb = false;
    kind = "system";
  }
  TraceLog::Info("Will use %s RPM DB", kind);
  const char* system = GetDetectedSystemName();
  state.oldRpmOptions = system != nullptr && std::strcmp(system, "esx25") == 0;
  state.forceDebianSupported =
      ReadCommandOutput(WithSavedLibraryPath("rpm 2>&1")).find("--force-debian") !=
      std::string::npos;
  state.decided = true;
}

InstallMethodRPM::InstallMethodRPM() {
  DecideRpmMethod();
  PrepareDatabase();
}

void InstallMethodRPM::Install(Package* package, rpmProgress* progress, const bool* nodeps) {
  if (package == nullptr || !package->IsRpmFile()) {
    InternalError error(kUnit, 252);
    error.Format("Trying to install non-rpm package");
    throw error;
  }
  RemoveConflicts(*package);
  const RpmMethodState& state = RpmMethodDecisions();
  const bool skipDependencies = state.useCustomRpmDb || (nodeps != nullptr && *nodeps);
  const char* file = package->GetFilePath();
  // An empty option leaves its blanks in the line, as rpm users of this tool know it.
  const std::string command = std::string("rpm -U ") + (state.oldRpmOptions ? "" : "--percent") +
                              " --force " + ForceDebian() + " " +
                              (skipDependencies ? "--nodeps" : "") + " " +
                              (state.oldRpmOptions ? "" : "--nopostun") + " " +
                              ShellQuote(file != nullptr ? file : "") + " " + DatabaseOption();
  RunOrRaise(command, progress);
}

void InstallMethodRPM::Remove(Package* package) {
  const std::string name =
      package != nullptr ? NarrowString(package->GetFullName().ToCommon().c_str()) : "";
  std::FILE* capture = CreateAnonymousTempFile();
  const std::string command =
      std::string("rpm -e ") + ForceDebian() + " " + ShellQuote(name) + " " + DatabaseOption();
  if (RunRpmCommand(capture, command, nullptr) == 0 || !IsInDatabase(name)) {
    SafeFClose(capture);
    return;
  }
  std::rewind(capture);
  throw TransactionError(capture);
}

bool InstallMethodRPM::IsInstalled(const std::string& capability) {
  if (RpmMethodDecisions().useCustomRpmDb) return IsProvidedBySystem(capability);
  return RpmWhatProvides(capability, false);
}

void InstallMethodRPM::PrepareDatabase() {
  if (!RpmMethodDecisions().useCustomRpmDb) return;
  RepairCustomRpmDatabase();
  PrepareCustomRpmDatabase(GetHomeDirectories());
}

bool GetInstalledRpmVersions(const std::string& name, std::vector<std::string>& versions) {
  DecideRpmMethod();
  return QueryInstalledRpmVersions(name, RpmMethodDecisions().useCustomRpmDb, versions);
}
