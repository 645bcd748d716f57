// The bootstrap report: the small file through which the setup program tells whoever
// started it how far the run has come ("[Initialize] [Progress] 15") and how it ended
// ("[Result] Failed [Code] 1 [Description] ..."), read line by line as it grows. It is
// "tolvinst2_bootstrap.out" in /opt/tolvane/Tolvinst2/ when that file exists, else in
// /var/log/TolvaneRemoteInstall/, always appended to.
//
//   FileReport& report = FileReport::Instance();
//   report.SetProgress(kStageInitialize, 15);
//   report.SetResult(kResultFailed, 1, "Transaction Error");   // written at process exit
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum BootstrapStage : std::uint32_t {
  kStageInitialize = 0,
  kStageDownload = 1,
  kStageInstallPrerequisites = 2,
  kStageInstall = 3,
};

enum BootstrapResult : std::uint32_t {
  kResultSuccess = 0,
  kResultFailed = 1,
  kResultReboot = 2,
  kResultCanceled = 3,
  kResultTerminated = 4,
  kResultCorrupted = 5,
  kResultRebootPrerequisites = 6,
  kResultUnknown = 7,
};

class FileReport {
 public:
  static constexpr const char* kFileName = "tolvinst2_bootstrap.out";

  // The process's report, made (file opened, trace line written) on the first call and
  // closed at process exit.
  static FileReport& Instance();
  // The process's report when Instance has made it, else null.
  static FileReport* Existing();

  // A report in other directories (ends in "/"); the program uses the two of the table of
  // system paths (kReportStateDir, kReportLogDir).
  FileReport(const std::string& stateDir, const std::string& logDir);
  FileReport(const FileReport&) = delete;
  FileReport& operator=(const FileReport&) = delete;
  // Writes the closing lines unless reporting is skipped or the run uninstalls.
  ~FileReport();

  // Uninstall runs write nothing at all.
  void SetUninstalling(bool uninstalling) { uninstalling_ = uninstalling; }
  void SetProgress(std::uint32_t stage, std::uint32_t value);
  // Kept for the result line; a later call replaces an earlier one.
  void SetResult(BootstrapResult kind, std::uint32_t code, const std::string& description);

  bool SkipReporting() const { return skip_; }
  const std::string& Path() const { return path_; }

  static std::string FormatStageLine(std::uint32_t stage, std::uint64_t value);
  static std::string FormatResultLine(BootstrapResult kind, std::uint32_t code,
                                      const std::string& description);

 private:
  void WriteLine(const std::string& line);

  std::FILE* file_ = nullptr;
  std::string path_;
  bool skip_ = true;
  std::uint32_t stage_ = kStageInitialize;
  BootstrapResult kind_ = kResultSuccess;
  std::uint32_t code_ = 0;
  std::string description_;
  bool uninstalling_ = false;
};

// Ends the process with `status` from a place that cannot unwind to the program entry
// (a missing resource, a library that cannot be loaded): records the failure in the report
// first, when the report exists, so that it does not close with Success.
[[noreturn]] void ExitRecordingFailure(int status, const std::string& description,
                                       FileReport* report = FileReport::Existing());
