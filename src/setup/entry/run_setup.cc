#include "setup/entry/run_setup.h"

#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "config/language/language_store.h"
#include "config/settings/settings.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/stop_signals.h"
#include "core/linux/system_paths.h"
#include "core/processor/processor_string.h"
#include "core/processor/ref_object.h"
#include "core/text/utf.h"
#include "files/linux/safe_open.h"
#include "http/proxy/http_proxy_store.h"
#include "registration/strategy/tool_run.h"
#include "resource/language.h"
#include "run/detect/system_detect.h"
#include "run/display/local_text.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/operator/plain_lines.h"
#include "run/options/option_parser.h"
#include "run/options/option_rules.h"
#include "run/options/option_scan.h"
#include "run/options/options_file.h"
#include "run/options/setup_options.h"
#include "run/product/product_dirs.h"
#include "run/product/product_info.h"
#include "run/sysfacts/system_rpm_db.h"
#include "run/util/resource_extract.h"
#include "run/util/run_directories.h"
#include "run/util/setup_utils.h"
#include "run/util/temp_dir.h"
#include "run/util/temp_file_list.h"
#include "run/version.h"
#include "setup/entry/library_steps.h"
#include "setup/entry/listing_options.h"
#include "setup/entry/road_steps.h"
#include "setup/entry/startup_steps.h"
#include "setup/records/option_records.h"
#include "setup/report/file_report.h"
#include "setup/screen/screen_operator.h"
#include "setup/screen/text_output.h"
#include "setup/screen/text_screen.h"

namespace {

// While it lives the settings are initialised.
class SettingsGuard {
 public:
  SettingsGuard() = default;
  SettingsGuard(const SettingsGuard&) = delete;
  SettingsGuard& operator=(const SettingsGuard&) = delete;
  ~SettingsGuard() { Release(); }
  void Initialize() {
    Common::Error error;
    if (Settings::Initialize(error) != 0) throw error;
    active_ = true;
  }
  void Release() {
    if (active_) Settings::Uninitialize();
    active_ = false;
  }

 private:
  bool active_ = false;
};

// Empties the run's temporary files on every way out of the steps, and takes away the rpm
// database the run's commands made where root had none.
struct TempFilesGuard {
  ~TempFilesGuard() {
    RemoveRpmDbMadeByTheRun();
    RunTempFiles().RemoveAll();
  }
};

void PrintVersion() {
  std::printf("%i.%i.%i\n", kSetupVersionMajor, kSetupVersionMinor, kSetupVersionBuild);
}

void PrintProductInfo() { std::printf("%s\n", FormatProductInfo(GetThisProductInfo()).c_str()); }

void Progress(BootstrapStage stage, std::uint32_t value) {
  FileReport::Instance().SetProgress(stage, value);
}

void RecordFailure(std::uint32_t code, const std::string& description) {
  if (FileReport* report = FileReport::Existing()) {
    report->SetResult(kResultFailed, code, description);
  }
}

// The start: what the run knows before the trace log is open.
void StartRun(int argc, char** argv) {
  Processor::MarkProcessorActive();
  // Display widths and the local code page follow the user's locale.
  std::setlocale(LC_CTYPE, "");
  SetDesktopVariables();
  ProgramIdentity& program = Program();
  const char* first = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  char resolved[PATH_MAX];
  program.programPath = realpath(first, resolved) != nullptr ? resolved : first;
  program.invokedName = BaseName(first);
  program.programName = program.invokedName;
  LoadSavedLanguage();
}

void OpenTraceLog() {
  // Root appends to a path others may have prepared: never through a link, never into
  // anything but a regular file, and readable by all but writable by root alone.
  if (std::FILE* log =
          OpenAppendStream(Common::GetSystemPath(Common::SystemPath::kTraceLog), 0644)) {
    TraceLog::SetFile(log);
  }
  TraceLog::Info(" ");
  TraceLog::Info("Start %i.%i.%i", kSetupVersionMajor, kSetupVersionMinor, kSetupVersionBuild);
  LogAvailableSpace();
}

// The answers that need no library. An exit code when the run ends here.
std::optional<int> PreScan(int argc, char** argv) {
  if (IsOptionPresent(argc, argv, "--version") || IsOptionPresent(argc, argv, "-v")) {
    PrintVersion();
    return 0;
  }
  if (IsOptionPresent(argc, argv, "--product-info")) {
    PrintProductInfo();
    return 0;
  }
  if (IsOptionPresent(argc, argv, "--uninstall") || IsOptionPresent(argc, argv, "-u")) {
    Options().uninstall = 1;
  } else {
    CollectInstalledProductInfos();
  }
  return std::nullopt;
}

void LogArguments(const char* label, int count, char** entries) {
  for (int i = 0; i < count; ++i) {
    TraceLog::Info("%s opt:'%s'", label, entries[i] != nullptr ? entries[i] : "");
  }
}

// The options of the command line and of the options file.
void ReadOptions(int argc, char** argv) {
  if (argc > 0 && CutInstSuffix(argv[0])) Program().programName = BaseName(argv[0]);
  ParseSetupOptions(argc, argv);
  std::optional<OptionsFileVector> file;
  if (const TextOption path = Options().optionsFile) {
    file.emplace(ReadOptionsFile(*path, argc > 0 ? argv[0] : ""));
    ParseSetupOptions(file->Count(), file->Entries());
    ParseSetupOptions(argc, argv);
  }
  ApplyOptionRules(Options());
  MaskSecretArguments(argc, argv);
  if (file) MaskSecretArguments(file->Count(), file->Entries());
  LogArguments("Cmd line", argc, argv);
  if (file) LogArguments("File", file->Count(), file->Entries());
  CheckProxyOptions(Options());
  Http::SetUserProxySettings(GetUserProxySettings(Options()));
  CheckRegistrationTransport(Options());
  if (ReadSkipTvblkUnloadFlag(GetSystemLibsConfigPath())) Options().skipTvblkUnload = 1;
}

// A run that will open the screen on a terminal that cannot carry it (none, a dumb one, or
// one smaller than the screen) is refused now, before it changes anything; the report the
// caller asked for still says why.
void RefuseUnusableTerminal() {
  const SetupOptions& o = Options();
  if (o.autoMode || o.version || o.productInfo || o.blkshotList || o.fsGuardList ||
      o.componentsList) {
    return;
  }
  const bool uninstall = o.uninstall != 0;
  if (std::optional<std::string> refusal = TextScreenRefusal(uninstall)) {
    FileReport::Instance().SetUninstalling(uninstall);
    RaiseFatalError("%s", refusal->c_str());
  }
}

// The run's preparation: the report, language, converter, settings and temporary directory.
void PrepareRun(SettingsGuard& settings) {
  FileReport::Instance().SetUninstalling(Options().uninstall != 0);
  Progress(kStageInitialize, 15);
  if (Options().autoUpdate) PrepareAutoUpdate();
  if (const TextOption& language = Options().language) {
    SetLanguage(language->c_str());
    TraceLog::Info("Force language %s.", language->c_str());
  }
  Progress(kStageInitialize, 20);
  InitTextConverter();
  settings.Initialize();
  Progress(kStageInitialize, 90);
  ResolveTempDirOption();
  if (TextOption& bundle = Options().packagesBundle) {
    char resolved[PATH_MAX];
    if (realpath(bundle->c_str(), resolved) != nullptr) bundle = resolved;
  }
  Progress(kStageInstallPrerequisites, 0);
  LogAvailableSpace();
}

// An exit code when a listing option ends the run.
std::optional<int> AnswerListingOptions() {
  const SetupOptions& o = Options();
  if (o.blkshotList || o.fsGuardList) {
    PrintKernelModuleList(o.blkshotList ? "blkshot26_modules.lst" : "fsguard.lst");
    return 0;
  }
  if (o.componentsList) {
    // A listing that cannot be given is a failed run for the report too.
    std::string reason;
    const int code = PrintComponentsList(reason);
    if (code != 0) RecordFailure(static_cast<std::uint32_t>(code), reason);
    return code;
  }
  return std::nullopt;
}

// The screen or the unattended notice, the root check, the roads and the end of an
// installation: the exit code.
int EnterRoads(SettingsGuard& settings) {
  if (Options().debug) TraceLog::SetLevel(3);
  if (TestDefConfigFlag(LV_NO_OSTREL)) setenv("OST_SERVERLESS", "1", 1);
  if (Options().autoMode) {
    TraceLog::Info("Unattended install mode.");
  } else {
    static Setup::ScreenOperator screen;
    Setup::UseOperator(&screen);
    StartTextScreen();
  }
  Progress(kStageInstallPrerequisites, 50);
  if (getuid() != 0) RaiseFatalMessage(GetMessageStringW(MSG_RUN_AS_ROOT));
  RemoveDeadRunDirectories(RunDirectoryPlaces());
  RemoveDeadEnlisterOptionsFiles();
  Progress(kStageInstall, 0);
  Setup::CurrentOperator().OpenStatus(
      {50, 5, "", LocalText(GetMessageStringW(MSG_INITIALIZING), 0)});
  const bool uninstall = Options().uninstall != 0;
  RunInstallerRoads(uninstall);
  settings.Release();
  RunTempFiles().RemoveAll();
  return uninstall ? 0 : FinishInstallRun();
}

int RunSteps(int argc, char** argv) {
  TempFilesGuard tempFiles;
  SettingsGuard settings;
  OpenTraceLog();
  if (std::optional<int> code = PreScan(argc, argv)) return *code;
  PrepareRunTimeLibraries();
  ReadOptions(argc, argv);
  RefuseUnusableTerminal();
  Options().fipsMode = DecideFipsMode(Options().fipsMode);
  if (Options().version) {
    PrintVersion();
    return 0;
  }
  if (Options().productInfo) {
    PrintProductInfo();
    return 0;
  }
  ForceAutoUpdateByName(Options(), Program().invokedName.c_str());
  LoadOpenSsl(Options().fipsMode);
  PrepareRun(settings);
  if (std::optional<int> code = AnswerListingOptions()) return *code;
  return EnterRoads(settings);
}

const char* MessageOr(const Error& error, const char* fallback) {
  const char* text = error.Descr();
  return text != nullptr && *text != '\0' ? text : fallback;
}

// The error being handled, shown and recorded as the run's failure: its exit code.
int ReportCurrentError() {
  try {
    throw;
  } catch (const FatalError& error) {
    const char* text = MessageOr(error, "Fatal error");
    ShowFatalMessage("%s", text);
    RecordFailure(1, text);
  } catch (const TransactionError& error) {
    ShowTransactionLog(error.CaptureFile());
    RecordFailure(1, "Transaction Error");
  } catch (const ExitError& error) {
    RecordFailure(static_cast<std::uint32_t>(error.code), "Exit Error");
    return error.code;
  } catch (const Error& error) {
    const char* text = MessageOr(error, "Unknown error");
    ShowFatalMessage("%s", text);
    RecordFailure(1, text);
  } catch (const Common::Error& error) {
    const std::unique_ptr<char[]> local = ToLocalMultibyte(Processor::String(error.GetText()));
    ShowFatalMessage("%s", local.get());
    RecordFailure(error.Code(), GetErrorTextUtf8(error));
  } catch (const std::exception& error) {
    // A library's exception or an allocation failure: the run still ends with a report.
    const char* text =
        error.what() != nullptr && *error.what() != '\0' ? error.what() : "Unknown error";
    ShowFatalMessage("%s", text);
    RecordFailure(1, text);
  } catch (...) {
    ShowFatalMessage("%s", "Unknown error");
    RecordFailure(1, "Unknown error");
  }
  return 1;
}

// The text of the error being handled, for the trace log only.
std::string CurrentErrorText() {
  try {
    throw;
  } catch (const TransactionError&) {
    return "Transaction Error";
  } catch (const ExitError& error) {
    return "Exit Error " + std::to_string(error.code);
  } catch (const Error& error) {
    return MessageOr(error, "Unknown error");
  } catch (const Common::Error& error) {
    return GetErrorTextUtf8(error);
  } catch (const std::exception& error) {
    return error.what() != nullptr ? error.what() : "";
  } catch (...) {
    return "Unknown error";
  }
}

// A run a stop signal ended: whatever failed meanwhile (a child the same signal ended) is
// only logged, no window waits for a key, and the run reports the signal.
int EndStoppedRun(int signal, const std::string& failure) {
  CloseTextScreen();
  TextScreenActive = 0;
  const std::string text =
      "Stopped by " + Common::StopSignalName(signal) + " (signal " + std::to_string(signal) + ")";
  if (!failure.empty()) TraceLog::Error("While it stopped: %s", failure.c_str());
  TraceLog::Error("%s.", text.c_str());
  Setup::PrintPlain(Setup::Stream::kError, text + "\n");
  const int status = 128 + signal;
  RecordFailure(static_cast<std::uint32_t>(status), text);
  return status;
}

}  // namespace

int RunCatchingErrors(const std::function<int()>& steps) {
  // An extraction that fails ends the program where it stands; the report records it first.
  UseExtractionFailureRecorder([](int status, const std::string& description) {
    ExitRecordingFailure(status, description);
  });
  int status = 1;
  std::string failure;
  try {
    status = steps();
  } catch (const Common::RunStopped&) {
    // Ended below with the signal it carries, which is the pending one.
  } catch (...) {
    if (Common::PendingStopSignal() == 0) {
      try {
        return ReportCurrentError();
      } catch (const Common::RunStopped&) {
        // The signal came while the error's window waited for a key.
      }
    }
    failure = CurrentErrorText();
  }
  if (const int signal = Common::PendingStopSignal()) return EndStoppedRun(signal, failure);
  return status;
}

int RunSetup(int argc, char** argv) {
  // Secrets given on the command line stay readable to every user in the process's own
  // vector (ps, /proc/<pid>/cmdline) until it is masked: the run works on a copy, and the
  // vector is masked before anything else happens.
  ArgumentVector arguments(argc, argv);
  MaskSecretArguments(argc, argv);
  // From here Ctrl-C, SIGTERM and SIGHUP end the run at its next step, as a failure it
  // reports, instead of killing it wherever it stands.
  Common::CatchStopSignals();
  char** entries = arguments.Entries();
  StartRun(arguments.Count(), entries);
  return RunCatchingErrors([&] { return RunSteps(arguments.Count(), entries); });
}
