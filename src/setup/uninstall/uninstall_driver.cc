/*
 * Removes the product: it makes sure there is something to remove, turns off startup recovery,
 * asks its questions, stops and unregisters what the transaction contains, commits it and then
 * clears the leftover directories. The dialog's purge choice travels through the shared options
 * and decides which configuration survives. Files to be preserved are listed before the commit,
 * copied to a private directory, and put back once the trees are gone. Leftovers are cleared only
 * when no other uninstaller remains. Most steps after the questions log a failure and go on.
 */
#include "setup/uninstall/uninstall_driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "core/linux/unique_fd.h"
#include "core/text/utf.h"
#include "core/time/pause.h"
#include "files/linux/find_executable.h"
#include "files/linux/remove_tree.h"
#include "files/linux/shell_quote.h"
#include "registration/strategy/register_helper.h"
#include "resource/string_resource.h"
#include "run/detect/system_detect.h"
#include "run/display/local_text.h"
#include "run/display/notices.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/operator/delayed_status.h"
#include "run/operator/operator.h"
#include "run/options/setup_options.h"
#include "run/product/product_dirs.h"
#include "run/support/command_runner.h"
#include "run/util/resource_extract.h"
#include "run/util/run_directories.h"
#include "setup/services/service_control.h"

namespace {

namespace fs = std::filesystem;

// Names under which the transaction is searched; they differ from the service names used for
// stopping.
constexpr const char* kAgent = "KeepAndMendAgent";
constexpr const char* kStorageNode = "DepotServer";
constexpr const char* kManagementServer = "TolvaneCentralizedManagementServer";

std::string Text(MessageId id) { return LocalText(GetMessageStringW(id), kNoFitting); }

// Empty when there is no such resource, and MakeCleanupLists then lists no brand directories at
// all.
std::string BrandName() {
  const char16_t* brand = FindStringResource("brand_name");
  std::string text;
  if (brand != nullptr) Utf16ToUtf8(text, brand, std::char_traits<char16_t>::length(brand));
  return text;
}

// "<tolvcmd> <arguments>", captured; -1 when the tool is not there.
int RunTolvcmd(const std::string& arguments, std::string& output) {
  const std::string tool = FindExecutable("tolvcmd");
  if (tool.empty()) return -1;
  // Only the tool's path is quoted. The arguments bring their own leading space and may hold shell
  // redirections, so they must never come from outside input.
  return RunCommandCapture(ShellQuote(tool) + arguments, output);
}

void DeactivateStartupRecovery() {
  std::string output;
  // The search is case-sensitive, so "Activated" is found but "Deactivated" is not.
  if (RunTolvcmd(" state tsrm 2>&1", output) != 0 ||
      output.find("Activated") == std::string::npos) {
    return;
  }
  // Each failed try is followed by a pause of one second, the fifth included. Giving up raises no
  // error, and the uninstall goes on.
  for (int attempt = 0; attempt < 5; ++attempt) {
    TraceLog::Info("Deactivating TSRM ...");
    const int status = RunTolvcmd(" deactivate tsrm", output);
    // The tool's success message counts even when its exit status is not 0.
    if (status == 0 ||
        output.find("Tolvane Early Restore Manager deactivated") != std::string::npos) {
      TraceLog::Info("TSRM was successfully deactivated");
      return;
    }
    TraceLog::Info("Failed to deactivate TSRM");
    Common::Pause(1000);
  }
}

// Without its uninstall directory (never installed, or purged) there is nothing to remove:
// the run says so in words before it asks or changes anything.
void CheckInstalled(RoadInstaller& installer) {
  const std::string dir = installer.UninstallDir();
  struct stat info {};
  if (stat(dir.c_str(), &info) == 0) return;
  // Saved at once, because later calls may change errno before it is logged.
  const int error = errno;
  // Only a path that does not exist means "not installed"; with another error, such as a denied
  // access, the run continues.
  if (error != ENOENT && error != ENOTDIR) return;
  TraceLog::Error("Nothing to uninstall: the uninstall directory %s is missing (%s)", dir.c_str(),
                  std::strerror(error));
  RaiseFatalMessage(GetMessageStringW(MSG_PRODUCT_NOT_INSTALLED));
}

// Offered on the screen only: unattended the partition stays.
void OfferShelterAreaDeletion(Setup::Operator& op) {
  // The mode is tested first, which spares an unattended run the listing of the disks.
  if (!op.Interactive() || !HasShelterArea()) return;
  Setup::Question question;
  question.title = Text(MSG_UNINSTALL_TITLE);
  question.text = Text(MSG_SHELTER_AREA_QUESTION);
  // Answers are indexes into this list: 0 deletes, 1 keeps.
  question.buttons = {Text(MSG_UI_DELETE), Text(MSG_UI_DO_NOT_DELETE)};
  question.focus = 1;
  question.layout = Setup::Layout::kScrolling;
  // Any answer other than the delete button leaves the partition alone.
  if (op.Ask(question).button != 0) return;
  const std::string tool = FindExecutable("tolvcmd");
  const int status = RunShellCommand(ShellQuote(tool) + " --delete tsa > /dev/null 2>&1");
  op.Tell(Setup::MessageNotice(
      Text(status == 0 ? MSG_SHELTER_AREA_DELETED : MSG_SHELTER_AREA_NOT_DELETED),
      Text(MSG_UI_OK)));
}

// The purge choice: the confirmation dialog on screen, else --no-purge.
void ChoosePurge(Setup::Operator& op) {
  SetupOptions& options = Options();
  // Unattended, the option keeps the value it was given.
  if (!op.Interactive()) return;
  Setup::Question question;
  question.title = Text(MSG_UNINSTALL_TITLE);
  question.text = Text(MSG_UNINSTALL_CONFIRM);
  question.buttons = {Text(MSG_UI_NEXT), Text(MSG_UI_CANCEL)};
  // The box says "purge" while the option says "no purge", so the value is inverted here and again
  // when the answer is stored.
  question.checkBox = Setup::CheckBox{Text(MSG_UNINSTALL_PURGE), options.noPurge == 0};
  const Setup::Answer answer = op.Ask(question);
  options.noPurge = answer.checked ? 0 : 1;
  // Cancel leaves by an exception, before any package is removed.
  if (answer.button == 1) throw ExitError(0);
}

std::string PathOf(Common::SystemPath which) { return Common::GetSystemPath(which); }

// The files worth keeping when the run does not purge, limited to those that can be read now. Each
// directory ends in a slash, because the name is appended to it directly.
std::vector<PreservedFile> PreservedFiles() {
  std::vector<PreservedFile> files;
  for (const PreservedFile& file :
       {PreservedFile{PathOf(Common::SystemPath::kMgmtAgentHome) + "/var/ostrel/", "reg.yml"},
        PreservedFile{PathOf(Common::SystemPath::kProductDataDir) + "/AccountServer/",
                      "account_server.db"}}) {
    if (access((file.directory + file.name).c_str(), R_OK) == 0) files.push_back(file);
  }
  return files;
}

bool InTransaction(RoadInstaller& installer, const char* name) {
  return installer.View().MainTransaction().HasPackage(name);
}

// Returns whether tolvane_rsm was stopped.
bool StopServices(RoadInstaller& installer) {
  const bool agent = InTransaction(installer, kAgent);
  const bool storage = InTransaction(installer, kStorageNode);
  const bool rsm = agent || storage;
  if (rsm) StopService("tolvane_rsm");
  if (storage) StopService("tolvane_depotserver");
  if (InTransaction(installer, kManagementServer)) {
    for (const char* name : {"tolvane_monitoring_service", "tolvane_web_service", "tolvane_zmqgw",
                             "tolvane_tms", "tolvane_asm", "management_ostrel"}) {
      StopService(name);
    }
  }
  if (agent) {
    StopService("tolvane_qovra");
    if (!TestDefConfigFlag(LV_NO_OSTREL)) {
      for (const char* name : {"ostrel", "live-shield", "harbor-protect-service"}) {
        StopService(name);
      }
    }
    StopService("rescue-updater");
    StopService("tolvane_schedule");
  }
  return rsm;
}

void LogTreeRemoval(const std::string& path, const RemoveTreeResult& result) {
  TraceLog::Info("Removed '%s' with its contents, status %d", path.c_str(), result.error);
}

// `name` of the home directory: only when root owns that directory, checked on the very
// directory the removal then starts from.
void RemoveBelowHome(const std::string& home, const std::string& name) {
  const std::string path = home + "/" + name;
  const Common::UniqueFd dir(open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (!dir || fstat(dir.get(), &info) != 0) {
    // A home directory that does not exist is logged with status 0, since nothing is left there to
    // remove.
    LogTreeRemoval(path, RemoveTreeResult{errno == ENOENT ? 0 : errno, 0});
    return;
  }
  if (info.st_uid != 0) {
    TraceLog::Warning("Leaving '%s' alone: the home directory '%s' is not root's", path.c_str(),
                      home.c_str());
    return;
  }
  LogTreeRemoval(path, RemoveTreeAt(dir.get(), name));
}

// Sends direct children of the home directory through the ownership check and everything else to
// the plain removal. With home "/root", the path "/root/.brand" leaves the rest ".brand" and is
// checked; "/root/a/b" leaves "a/b", which holds a slash, and is not.
void RemoveCleanupTree(const std::string& path, const std::string& home) {
  const std::string below = home + "/";
  // The minimum keeps substr from throwing when the path is shorter than the home prefix.
  const std::string rest = path.substr(std::min(path.size(), below.size()));
  // An empty home must be excluded, because its prefix would be "/" and would match paths directly
  // below the root.
  if (!home.empty() && path.rfind(below, 0) == 0 && !rest.empty() &&
      rest.find('/') == std::string::npos) {
    RemoveBelowHome(home, rest);
    return;
  }
  LogTreeRemoval(path, RemoveTree(path));
}

void RemoveFile(const std::string& path) {
  // A file that is already gone counts as removed.
  const int status = unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
  TraceLog::Info("Removed '%s', status %d", path.c_str(), status);
}

// A private directory below /var/tmp for the preserved files, removed on every way out:
// fixed names there could be planted by another user.
class KeepDirectory {
 public:
  KeepDirectory() {
    std::string pattern = PathOf(Common::SystemPath::kDefaultTempDir) + "/tolvane-keep-XXXXXX";
    // mkdtemp writes the final name into the buffer. On failure path_ stays empty, which is how
    // CleanUpKeeping sees that nothing can be put aside.
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    MarkRunDirectoryAlive(path_);
  }
  ~KeepDirectory() {
    if (path_.empty()) return;
    ReleaseRunDirectory(path_);
    LogTreeRemoval(path_, RemoveTree(path_));
  }
  // A copy would remove the directory while the first object still uses it.
  KeepDirectory(const KeepDirectory&) = delete;
  KeepDirectory& operator=(const KeepDirectory&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

bool CopyInto(const std::string& from, const std::string& to) {
  std::error_code error;
  // The error_code form reports a failure without throwing, so one bad file does not end the
  // cleanup.
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  TraceLog::Info("Copied '%s' to '%s', status %d", from.c_str(), to.c_str(), error.value());
  return !error;
}

// True when the path lies below the tree. The slash test keeps a sibling out: "/var/lib/x" holds
// "/var/lib/x/a.db" but not "/var/lib/xy/a.db".
bool Holds(const std::string& tree, const std::string& path) {
  return path.size() > tree.size() && path.compare(0, tree.size(), tree) == 0 &&
         path[tree.size()] == '/';
}

// The lists without the trees that hold a file which could not be put aside, each left
// with a warning: keeping the configuration must never lose it.
CleanupLists WithoutTreesHolding(CleanupLists lists, const std::vector<std::string>& unkept) {
  // Lock files are left out, being single files that can hold nothing. With no unkept file the
  // lists come back unchanged.
  for (std::vector<std::string>* trees : {&lists.brandDirs, &lists.trees}) {
    std::erase_if(*trees, [&](const std::string& tree) {
      for (const std::string& file : unkept) {
        if (!Holds(tree, file)) continue;
        TraceLog::Warning("Leaving '%s': it holds '%s', which could not be kept", tree.c_str(),
                          file.c_str());
        return true;
      }
      return false;
    });
  }
  return lists;
}

}  // namespace

// Copies the files aside, removes the trees, then restores the copies. Inside the private
// directory a file is known by its name alone, so the names in `preserved` must differ or one copy
// would overwrite another.
void CleanUpKeeping(const CleanupLists& lists, const std::vector<PreservedFile>& preserved) {
  KeepDirectory keep;
  if (!preserved.empty() && keep.Path().empty()) {
    TraceLog::Warning("Cannot make a directory in /var/tmp for the kept files: %d", errno);
  }
  std::vector<PreservedFile> kept;
  std::vector<std::string> unkept;
  for (const PreservedFile& file : preserved) {
    const std::string path = file.directory + file.name;
    if (!keep.Path().empty() && CopyInto(path, keep.Path() + "/" + file.name)) {
      kept.push_back(file);
    } else if (access(path.c_str(), F_OK) == 0) {
      // Only a file that still exists protects its tree; one that has vanished since it was listed
      // has nothing to lose.
      unkept.push_back(path);
    }
  }
  RemoveCleanupTrees(WithoutTreesHolding(lists, unkept));
  for (const PreservedFile& file : kept) {
    std::error_code error;
    // The removal may have taken the directory as well, so it is made again before the copy
    // returns. If that fails, the copy fails too and its status is logged.
    fs::create_directories(file.directory, error);
    chmod(file.directory.c_str(), 0755);
    CopyInto(keep.Path() + "/" + file.name, file.directory + file.name);
  }
}

bool HasShelterArea() {
  std::string output;
  return RunTolvcmd(" list disks 2>/dev/null", output) == 0 &&
         output.find("TOLVANE SA") != std::string::npos;
}

void RemoveCleanupTrees(const CleanupLists& lists) {
  for (const std::string& dir : lists.brandDirs) RemoveCleanupTree(dir, lists.home);
  for (const std::string& tree : lists.trees) RemoveCleanupTree(tree, lists.home);
  for (const std::string& lock : lists.lockFiles) RemoveFile(lock);
}

// Only collects paths and removes nothing. The home directory is recorded too, because the removal
// needs it to recognise paths that require the ownership check.
CleanupLists MakeCleanupLists(const std::string& brand, const char* home, bool purge) {
  CleanupLists lists;
  if (home != nullptr) lists.home = home;
  // An empty brand would turn entries such as the library directory plus "/" plus brand into the
  // shared system directory itself.
  if (!brand.empty()) {
    using Common::SystemPath;
    lists.brandDirs.push_back(std::string(home != nullptr ? home : "") + "/." + brand);
    for (const SystemPath prefix :
         {SystemPath::kLibDir, SystemPath::kVarLibDir, SystemPath::kVarLogDir, SystemPath::kVarRun,
          SystemPath::kVarCacheDir}) {
      lists.brandDirs.push_back(PathOf(prefix) + "/" + brand);
    }
    // The brand's configuration directory goes only in a purge.
    if (purge) lists.brandDirs.push_back(PathOf(SystemPath::kEtcDir) + "/" + brand);
  }
  lists.trees = {PathOf(Common::SystemPath::kAgentHome),
                 PathOf(Common::SystemPath::kVarLogDir) + "/tolvane"};
  const std::string tmp = PathOf(Common::SystemPath::kTmpDir);
  lists.lockFiles = {tmp + "/tolvane_secenv.lock", tmp + "/.SharedMutex_tolvane_tape_db",
                     tmp + "/.SharedMutex_Tolvane Scheduler2 LogFlagsSharedMutex"};
  return lists;
}

void RunUninstall(RoadInstaller& installer) {
  const std::string status = Text(MSG_UNINSTALL_STATUS);
  Setup::Operator& op = Setup::CurrentOperator();
  CheckInstalled(installer);
  {
    // Up to five tries a second apart, before the removal's own window.
    const Setup::DelayedStatus wait("the startup recovery to be deactivated", status);
    DeactivateStartupRecovery();
  }
  OfferShelterAreaDeletion(op);
  ChoosePurge(op);
  const bool purge = Options().noPurge == 0;
  // Listed while the files are still in place, since the commit may remove them.
  const std::vector<PreservedFile> preserved =
      purge ? std::vector<PreservedFile>() : PreservedFiles();
  if (purge) TraceLog::Info("Purge mode selected, configuration files will be erased");
  op.OpenStatus({50, 7, "", status});
  // Comes before the first InTransaction lookup, because those lookups decide what is unregistered
  // and stopped.
  installer.KeepPackagesOfOtherProducts();
  const std::string postMount = GetProductFamilyDir() + "/post_mount.py";
  // Has to run before the commit, while the script is still installed.
  if (InTransaction(installer, kAgent) && access(postMount.c_str(), X_OK) == 0) {
    RunShellCommand(ShellQuote(postMount) + " --purge > /dev/null 2>&1");
  }
  if (InTransaction(installer, kAgent)) UnregisterComponent("qovra");
  if (InTransaction(installer, kStorageNode)) UnregisterComponent("tsn");
  const bool rsmStopped = StopServices(installer);
  if (Options().dms && InTransaction(installer, kAgent)) {
    const std::string role = GetDmsRoleFilePath();
    if (!role.empty() && access(role.c_str(), R_OK) == 0) unlink(role.c_str());
  }
  installer.Commit(nullptr);
  op.CloseStatus();
  // Another product's uninstaller still present means that the directories may be in use, so they
  // all stay.
  if (installer.OtherUninstallers().empty()) {
    CleanUpKeeping(MakeCleanupLists(BrandName(), std::getenv("HOME"), purge), preserved);
  }
  // If the commit removed the service's script and unit, StartService finds neither and does
  // nothing.
  if (rsmStopped) StartService("tolvane_rsm");
  op.Tell(Setup::MessageNotice(Text(MSG_UNINSTALL_DONE), Text(MSG_UI_OK)));
}
