/*
 * Carries one run from the choice of components to the final status bits, each stage a small
 * helper called in a fixed order by RunInstall. The stages share Options(), which earlier ones
 * fill in for later ones, the installer's main transaction, and InstallStatus, whose bits record
 * how steps went. Questions, checks and the stopping of services come before CommitPackages;
 * kernel modules, configuration, the upgrade tool and registration come after it. New components
 * are registered through a helper prepared before the commit, while existing registrations are
 * updated in a separate pass. With --skip-svc-start, work that needs running services is queued,
 * marked as pending or left out.
 */
#include "setup/install/install_driver.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "core/text/utf.h"
#include "kmod/modules/kernel_modules.h"
#include "registration/proxy/http_proxy_configuration.h"
#include "run/detect/system_detect.h"
#include "run/display/local_text.h"
#include "run/display/notices.h"
#include "run/display/placeholder_text.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/operator/delayed_status.h"
#include "run/operator/operator.h"
#include "run/options/setup_options.h"
#include "run/product/product_dirs.h"
#include "run/support/command_runner.h"
#include "run/support/components.h"
#include "setup/install/agent_settings.h"
#include "setup/install/component_files.h"
#include "setup/install/injected_params.h"
#include "setup/install/install_files.h"
#include "setup/install/uninstaller_files.h"
#include "setup/records/option_records.h"
#include "setup/report/file_report.h"
#include "setup/services/service_control.h"
#include "setup/summary/run_state.h"
#include "setup/upgrade/upgrade_runs.h"

namespace {

constexpr const char* kAgent = "KeepAndMendAgent";
constexpr const char* kManagementServer = "TolvaneCentralizedManagementServer";

// The values rise in the order RunInstall reaches them, so a new stage needs a number between
// those of its neighbours.
void Progress(std::uint32_t value) { FileReport::Instance().SetProgress(kStageInstall, value); }

std::string Text(MessageId id) { return LocalText(GetMessageStringW(id), kNoFitting); }

bool InTransaction(RoadInstaller& installer, const char* name) {
  return installer.View().MainTransaction().HasPackage(name);
}

// On screen the dialog makes the whole choice; otherwise the ids come from the options. A return
// of 1 from the dialog ends the run with exit code 0, so a cancelled choice does not count as a
// failure.
void ChooseComponents(RoadInstaller& installer) {
  SetupOptions& options = Options();
  if (Setup::CurrentOperator().Interactive()) {
    if (installer.ChooseComponentsOnScreen() == 1) throw ExitError(0);
    return;
  }
  // Must be read before the next line fills in options.id: afterwards the option holds a value in
  // both cases, and AddSelectedComponents could no longer be told whether the ids were given or
  // defaulted.
  const bool idsGiven = options.id.has_value();
  if (!idsGiven) options.id = installer.SelectableIds();
  installer.SelectComponents(options.id->c_str());
  // Without the option a null pointer is passed, not an empty string, so "nothing given" stays
  // distinct from an empty list.
  installer.SelectComponentsForUninstall(options.ud ? options.ud->c_str() : nullptr);
  installer.AddSelectedComponents(idsGiven);
}

void CheckDependencies(RoadInstaller& installer) {
  TraceLog::Info("prepare_transaction finished OK.");
  LogAvailableSpace();
  // Each title gets its own line: two titles "A" and "B" become "A\nB\n". An empty result means
  // nothing was added, and no notice is shown.
  std::string titles;
  for (const std::string& title : installer.CheckDependencies()) titles += title + "\n";
  if (!titles.empty()) {
    Setup::CurrentOperator().Tell(Setup::MessageNotice(
        FormatTextArg(Text(MSG_ALSO_REQUIRED_COMPONENTS).c_str(), titles.c_str()),
        Text(MSG_CONTINUE)));
  }
  TraceLog::Info("Dependencies check finished OK.");
  Progress(10);
}

// The skip option does not bypass the call below: the flag is handed to UnloadOldTvblkModule,
// whose false result is fatal. This runs ahead of the package transaction, so a fatal stop here
// leaves the packages uninstalled.
void UnloadOldBlockDeviceModule(RoadInstaller& installer) {
  const bool skip = Options().skipTvblkUnload != 0;
  if (skip) {
    TraceLog::Info(
        "--skip-tvblk-unload option is specified - old version of tvblk kernel "
        "module may remain in memory.");
  }
  // Stays false when the transaction has no blkshot26_modules, because the && then never reaches
  // the unload. Bit 0x40000 is therefore set both when there was nothing to unload and when the
  // unload did not report the module as busy.
  bool busy = false;
  if (InTransaction(installer, "blkshot26_modules") && !UnloadOldTvblkModule(skip, busy)) {
    RaiseFatalMessage(GetMessageStringW(MSG_TVBLK_UNLOAD_FAILED));
  }
  SetInstallStatusBit(0x40000, !busy);
  Progress(15);
}

// Both notices depend on what the transaction contains, so this must follow the choice of
// components. They only inform: no answer is read back, and a transaction may bring up both.
void ShowPluginNotices(RoadInstaller& installer) {
  const TransactionView& transaction = installer.View().MainTransaction();
  Setup::Operator& op = Setup::CurrentOperator();
  if (NeedsPcsNotice(transaction)) {
    op.Tell(Setup::MessageNotice(Text(MSG_VIRTUOZZO_SDK_NOTICE), Text(MSG_CONTINUE)));
  }
  if (NeedsProxmoxNotice(transaction)) {
    op.Tell(Setup::MessageNotice(Text(MSG_PROXMOX_NOTICE), Text(MSG_CONTINUE)));
  }
  Progress(20);
  Progress(25);
}

// Fills gaps in the options from data injected into the program; values already given on the
// command line win. It must run before CheckRegistrationParameters, which would otherwise reject a
// token whose service address arrives only as injected data.
void ReadInjectedParameters() {
  SetupOptions& options = Options();
  const bool registering = options.token || options.enrollmentToken ||
                           options.registerWithCredentials || options.login ||
                           options.oauth2Allowed;
  // Parameter 0 is the server address. It is looked up only when some registration option is
  // present and no address was given, and an empty decoded value leaves the option unset.
  if (registering && !options.zorat) {
    TraceLog::Info("Trying to determine registration server address from environment");
    const std::string address = Base64Decode(GetInjectedParameter(0));
    if (!address.empty()) {
      TraceLog::Info("Using registration server address from injected data: <%s>", address.c_str());
      options.zorat = address;
    }
  }
  TraceLog::Info("Processing additional injected parameters");
  // Further parameters are numbered from 1 and the first empty one ends the loop, so the numbers
  // must be contiguous: with 1, 2 and 4 present, 4 is never read.
  for (unsigned n = 1;; ++n) {
    const std::string encoded = GetInjectedParameter(n);
    if (encoded.empty()) break;
    const std::string text = Base64Decode(encoded);
    static constexpr char kEnrollment[] = "enrollment_token=";
    // The token is handled ahead of the general trace line below, which prints the whole text; the
    // continue keeps its value out of the log.
    if (text.rfind(kEnrollment, 0) == 0) {
      TraceLog::Info("Got param: <enrollment_token=***>");
      if (options.enrollmentToken) {
        TraceLog::Info("Skipping injected enrollment token: command-line value takes priority");
      } else {
        // sizeof counts the terminating zero, so 18 - 1 = 17 characters are dropped, exactly the
        // length of "enrollment_token=".
        options.enrollmentToken = text.substr(sizeof kEnrollment - 1);
      }
      continue;
    }
    TraceLog::Info("Got param: <%s> (%s)", text.c_str(), encoded.c_str());
    if (text == "wl=1") {
      WhiteLabelMarker = 1;
      TraceLog::Info("Installer is explicitly marked as whitelabel");
    } else if (text == "wl=0") {
      WhiteLabelMarker = 0;
      TraceLog::Info("Installer is explicitly marked as not whitelabel");
    }
  }
  TraceLog::Info("Finished processing additional injected parameters");
}

// Keeps the targets whose component is new in this transaction; components already installed are
// left to UpdateRegistrations. The list is a temporary that lives until the loop ends, so moving
// its elements out is fine.
std::vector<RegistrationTarget> NewRegistrations(RoadInstaller& installer) {
  std::vector<RegistrationTarget> kept;
  for (RegistrationTarget& target : CollectRegistrationTargets()) {
    if (IsNewComponentInTransaction(installer.View(), target.featureName)) {
      kept.push_back(std::move(target));
    }
  }
  return kept;
}

// Stops the run before any package is installed when registration could not succeed. A token of
// either kind needs a service address. Without a token, only automatic mode insists on both login
// and password: a login alone is fatal there, while outside that mode the same options pass.
void CheckRegistrationParameters(bool needed) {
  const SetupOptions& options = Options();
  if (needed && !options.skipRegistration) {
    if (options.token || options.enrollmentToken) {
      if (!options.zorat) RaiseFatalMessage(GetMessageStringW(MSG_SPECIFY_SERVICE_URL));
    } else if (options.autoMode && (!options.login || !options.password)) {
      RaiseFatalMessage(GetMessageStringW(MSG_SPECIFY_ACCOUNT));
    }
  }
  Progress(30);
}

// Returns null when registration is skipped or no component is new, and RegisterComponents has to
// cope with that. SetFreshInstall comes before Prepare so that the preparation already knows
// whether an agent is being upgraded.
std::shared_ptr<RegisterHelper> PrepareRegistration(RoadInstaller& installer, bool needed) {
  std::shared_ptr<RegisterHelper> helper;
  if (!Options().skipRegistration && needed) {
    helper = CreateRegisterHelper(RegistrationOptionsOf(Options()));
    helper->SetFreshInstall(!installer.IsAgentUpgradable());
    helper->Prepare();
  }
  Progress(35);
  return helper;
}

// Runs just before the commit, so that package files are not replaced under running services. With
// --skip-svc-start the services are left alone entirely, as they are for a PDB installer.
void StopServices(RoadInstaller& installer) {
  if (Options().skipSvcStart || installer.IsPdbInstaller()) return;
  Setup::Operator& op = Setup::CurrentOperator();
  op.OpenStatus({50, 5, "", Text(MSG_STOPPING_SERVICES)});
  for (const char* name : {"tolvane_depotserver", "tolvane_agent", "tolvane_rsm", "tolvane_qovra",
                           "tolvane_schedule"}) {
    StopService(name);
  }
  // These three are passed over when the flag says the system runs without ostrel;
  // AppendConfigurationLines tests the same flag later.
  if (!TestDefConfigFlag(LV_NO_OSTREL)) {
    for (const char* name : {"ostrel", "live-shield", "harbor-protect-service"}) StopService(name);
  }
  StopService("rescue-updater");
  StopService("thp-update-controller");
  op.CloseStatus();
  TraceLog::Info("Services stopped.");
}

// InitKernelModules has to come first, since KernelModulePackages is asked for its list
// afterwards. Skipping the prerequisite check drops only the required packages; the settings and
// the module installer are still prepared.
void PrepareKernelModules(RoadInstaller& installer) {
  WriteAgentSettings();
  installer.InitKernelModules();
  TraceLog::Info("Kernel module installer inited.");
  if (Options().skipPrereqCheck) return;
  installer.AddRequiredSystemPackages(installer.KernelModulePackages());
  TraceLog::Info("Required packages inited.");
}

// The point of no easy return: earlier stages have installed no product packages. A
// TransactionError becomes a message with the captured output and exit code 1; other exceptions
// pass through, and the unique_ptr still closes the progress window.
void CommitPackages(RoadInstaller& installer) {
  TraceLog::Info("Starting install transaction.");
  LogAvailableSpace();
  Setup::Operator& op = Setup::CurrentOperator();
  std::unique_ptr<rpmProgress> window =
      op.PackageProgress(Text(MSG_INSTALLING_PACKAGES_TITLE), installer.TotalSize());
  const SetupOptions& options = Options();
  // The packages are in the package manager's temporary directory by now.
  if (options.packagesBundle && options.autoUpdate) unlink(options.packagesBundle->c_str());
  try {
    installer.Commit(window.get());
  } catch (const TransactionError& error) {
    // The progress window has to be gone before the failure message takes the screen.
    window.reset();
    op.TellFailedTransaction(error.CaptureFile());
    throw ExitError(1);
  }
  window.reset();
  Progress(50);
}

// Follow-up that needs files delivered by the packages, such as the PAX script, which is why it
// cannot move ahead of the commit.
void AfterTransaction(RoadInstaller& installer) {
  TraceLog::Info("Install transaction finished OK.");
  LogAvailableSpace();
  const std::string pax =
      Common::GetSystemPath(Common::SystemPath::kLibDir) + "/Tolvane/TolvPrepPax.sh";
  // Only the presence of the variable counts, not its value. An unreadable or absent script skips
  // the step without an error.
  if (std::getenv("PAX_KERNEL_EXTENSION_DETECTED") != nullptr && access(pax.c_str(), R_OK) == 0) {
    TraceLog::Info("Trying to update attr for PAX module");
    RunShellCommand(pax);
  }
  if (InTransaction(installer, "PcsPlugin")) {
    for (const char* suffix : {"4", "5", "6", "7", "8"}) LinkPcsLibraries(suffix);
  }
}

// Adds environment lines to the system libraries' configuration according to the detected system.
// It must precede the start of the services, which RunInstall does later.
void AppendConfigurationLines() {
  if (Options().dms) CreateDmsRoleFile();
  const std::string config = GetSystemLibsConfigPath();
  if (TestDefConfigFlag(LV_NO_OSTREL)) {
    AppendSystemLibsConfigLine("export OST_SERVERLESS=1\n");
    TraceLog::Info("OST_SERVERLESS=1 is added to %s", config.c_str());
  }
  if (TestDefConfigFlag(LV_BROKEN_GLIBC_RESOLVE)) {
    const std::string resolv =
        Common::GetSystemPath(Common::SystemPath::kLib64Dir) + "/libresolv.so.2";
    if (access(resolv.c_str(), R_OK) == 0) {
      AppendSystemLibsConfigLine(("export TCMALLOC_SUPPORT_LIB=" + resolv + "\n").c_str());
      TraceLog::Info("TCMALLOC_SUPPORT_LIB is added to %s", config.c_str());
    }
    // Added whenever the flag is set, even if libresolv.so.2 was not readable and the line above
    // it was left out.
    AppendSystemLibsConfigLine("export RTLD_DEEPBIND=0\n");
    TraceLog::Info("RTLD_DEEPBIND=0 is added to %s", config.c_str());
  }
  Progress(80);
}

// Takes the targets selected before the commit and records each result in the target's own status
// bit, so one failed registration does not stop the next.
void RegisterComponents(const std::vector<RegistrationTarget>& targets,
                        const std::shared_ptr<RegisterHelper>& helper) {
  for (const RegistrationTarget& target : targets) {
    TraceLog::Info("%s registration", target.componentKey.c_str());
    // Starts as true so that a registration not attempted, because services are not started or
    // there is no helper, sets the bit and is not reported as a failure.
    bool succeeded = true;
    if (!Options().skipSvcStart && helper != nullptr) {
      succeeded = helper->RegisterNow(target, target.progressText);
    }
    SetInstallStatusBit(target.statusBit, succeeded);
  }
  // Done once, after all targets, and only with --dms and a helper; a run without new components
  // has no helper and so does not set up the role.
  if (!Options().skipSvcStart && helper != nullptr && Options().dms) helper->InitDmsRole();
}

// The counterpart of RegisterComponents for components already registered. With --skip-svc-start
// it leaves a marker and counts the update as good, since it is only postponed; otherwise the
// tool's result decides the bit.
void UpdateRegistrations(RoadInstaller& installer) {
  for (const RegistrationTarget& target : CollectRegistrationTargets()) {
    if (!NeedsRegistrationUpdate(installer.View(), target.featureName)) continue;
    const char* key = target.componentKey.c_str();
    TraceLog::Info("Need to update %s registration", key);
    if (Options().skipSvcStart) {
      TraceLog::Info("Marking %s registration update as pending", key);
      CreateRegistrationMarker();
      SetInstallStatusBit(target.statusBit, true);
    } else {
      TraceLog::Info("Doing %s registration update", key);
      // The tool is tried again every ten seconds for minutes: the screen says so.
      const Setup::DelayedStatus wait(std::string("the ") + key + " registration update",
                                      target.progressText);
      SetInstallStatusBit(target.statusBit, UpdateComponentRegistration(target.componentKey));
    }
  }
}

// Bit 0x1000 stays set unless the transaction holds an unsupported PCS SDK.
void SetFinalBits(RoadInstaller& installer) {
  SetInstallStatusBit(0x1000, !HasUnsupportedPcsSdk(installer.View().MainTransaction()));
  if ((InstallStatus & 0x20) != 0 && IsBlkshotMatchesKernel()) {
    TraceLog::Info("blkshot was built for another kernel. Disk-level operations will not work");
    SetInstallStatusBit(0x20000, false);
  } else {
    SetInstallStatusBit(0x20000, true);
  }
}

// Converts each argument and puts one blank between them, so "a" and "b" give "a b"; the line is
// what the trace shows and what the delayed queue stores.
std::string JoinUtf8(const std::vector<Common::String>& arguments) {
  std::string line;
  for (const Common::String& argument : arguments) {
    std::string utf8;
    Utf16ToUtf8(utf8, argument.c_str(), argument.size());
    line += (line.empty() ? "" : " ") + utf8;
  }
  return line;
}

}  // namespace

std::vector<RegistrationTarget> CollectRegistrationTargets() {
  return {{"qovra", kAgent, Text(MSG_REGISTERING_AGENT), 0x800},
          {"tsn", "DepotServer", Text(MSG_REGISTERING_STORAGE_NODE), 0x8000}};
}

// Called twice by RunInstall, before and after the services start. Only the second round can be
// queued: with --skip-svc-start and a storage node, the first call runs two workflows and queues
// none, the second queues two and runs none.
void CallUpgradeTool(RoadInstaller& installer, bool afterStart, DelayedUpgradeCommands& queue) {
  const std::string previous = installer.InstalledVersion();
  std::vector<std::string> workflows = {"qovra"};
  if (HasStorageNodeComponent(installer.View().MainTransaction())) workflows.push_back("tsn");
  for (const std::string& workflow : workflows) {
    std::vector<Common::String> arguments;
    BuildUpgradeToolCommand(workflow, previous, afterStart, arguments);
    // This line serves the log and the queue; an immediate run hands the same workflow, version
    // and phase to ExecuteUpgradeTool instead.
    const std::string line = JoinUtf8(arguments);
    if (Options().skipSvcStart && afterStart) {
      TraceLog::Info("Delay UpgradeTool: <<%s>>", line.c_str());
      queue.push_back(line);
    } else {
      TraceLog::Info("Run UpgradeTool: <<%s>>", line.c_str());
      ExecuteUpgradeTool(workflow, previous, afterStart);
    }
  }
}

void RunInstall(RoadInstaller& installer) {
  installer.InitInstallVariables();
  ChooseComponents(installer);
  CheckDependencies(installer);
  UnloadOldBlockDeviceModule(installer);
  ShowPluginNotices(installer);
  ReadInjectedParameters();
  // Taken before the commit and kept for RegisterComponents near the end. An empty list means that
  // no credentials are demanded and no helper is made.
  const std::vector<RegistrationTarget> targets = NewRegistrations(installer);
  CheckRegistrationParameters(!targets.empty());
  const std::shared_ptr<RegisterHelper> helper = PrepareRegistration(installer, !targets.empty());
  // Java 8 matters only to the management server, so other selections do not look for it.
  if (!Options().skipPrereqCheck && InTransaction(installer, kManagementServer)) {
    InstallJava8(installer.SystemPackages());
  }
  Progress(40);
  BuildUninstallerFileList(installer.View());
  TraceLog::Info("cp_mvsetup finished OK.");
  StopServices(installer);
  Progress(45);
  PrepareKernelModules(installer);
  CommitPackages(installer);
  AfterTransaction(installer);
  // Written straight after the packages and before the PDB return below, so that a PDB
  // installation gets its uninstaller too.
  WriteUninstallWrapper(installer.UninstallDir());
  // A PDB installation ends here: kernel modules, configuration, services and registration do not
  // apply, and the progress stays at 50.
  if (installer.IsPdbInstaller()) return;
  if (TestDefConfigFlag(LV_BROKEN_AUTOINSTALL)) {
    TraceLog::Info("Disabling dkms_autoinstall");
    RunShellCommand("/sbin/chkconfig dkms_autoinstaller off >/dev/null 2>&1");
  }
  Progress(55);
  installer.InstallKernelModules();
  Progress(70);
  Progress(75);
  const SetupOptions& options = Options();
  // options refers to the shared Options(), so an address taken from injected data is seen here as
  // well; null is passed when there is none.
  Registration::SaveHttpProxyConfiguration(options.zorat ? options.zorat->c_str() : nullptr, 0,
                                           InTransaction(installer, kAgent),
                                           InTransaction(installer, kManagementServer));
  AppendConfigurationLines();
  WriteWhiteLabelSettings();
  CreateProductGroupRetrying();
  DelayedUpgradeCommands queue;
  // The phase before the services start; it runs at once even with --skip-svc-start.
  CallUpgradeTool(installer, false, queue);
  TraceLog::Info("After CallUpgradeTool(false): UpgradeToolCommands delayed commands count %d",
                 static_cast<int>(queue.size()));
  Progress(85);
  SetupOpenSslForComponents(options.fipsMode != 0);
  WriteProductConfig(options.fipsMode != 0);
  StartServicesAndCheckEnvironment();
  Progress(90);
  queue.clear();
  TraceLog::Info("Before CallUpgradeTool(true): UpgradeToolCommands delayed commands count %d",
                 static_cast<int>(queue.size()));
  CallUpgradeTool(installer, true, queue);
  TraceLog::Info("After CallUpgradeTool(true): UpgradeToolCommands delayed commands count %d",
                 static_cast<int>(queue.size()));
  // Registration follows the start of the services and the second upgrade phase. New components
  // come first, then the updates of existing ones.
  RegisterComponents(targets, helper);
  UpdateRegistrations(installer);
  // Only this option lets commands into the queue, so a normal run has nothing to write down for
  // later.
  if (options.skipSvcStart) {
    TraceLog::Info(
        "Before CreateUpgradeToolScriptForAIOA: UpgradeToolCommands delayed commands "
        "count %d",
        static_cast<int>(queue.size()));
    CreateUpgradeToolScriptForAIOA(queue);
  }
  Progress(95);
  SetFinalBits(installer);
}
