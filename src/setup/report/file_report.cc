/*
 * Appends progress and result lines to a file that another process can follow, flushing after each
 * one. Progress is written at once, while a result is only remembered until the destructor writes
 * it behind a last 100 line for the current stage. One process-wide report is made under a mutex
 * and published through an atomic pointer, so it can be looked up without being created.
 */
#include "setup/report/file_report.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/base/run_value.h"
#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"
#include "core/text/escape.h"
#include "files/linux/safe_open.h"
#include "run/log/trace_log.h"

namespace {

// Indexed by the BootstrapStage values, as the words below are by BootstrapResult; a new
// enumerator needs its entry here and a higher bound in the format functions.
constexpr const char* kStageTags[] = {"[Initialize]", "[Download]", "[InstallPrerequisites]",
                                      "[Install]"};
constexpr const char* kResultWords[] = {
    "Success", "Failed", "Reboot", "Canceled", "Terminated", "Corrupted", "RebootPrerequisites",
    "Unknown"};

// Not an owner: Held() owns the report, and the destructor clears this pointer.
std::atomic<FileReport*> g_instance{nullptr};
std::mutex g_instanceMutex;

// The process's report, destroyed (and so closed) at process exit.
std::unique_ptr<FileReport>& Held() {
  static std::unique_ptr<FileReport> report;
  return report;
}

// A new run opens its report again; the run it ends gets no closing lines.
const Common::RunValue kReport([] {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (Held() == nullptr) return;
  // Must come before the reset, because the destructor reads this flag to decide on the closing
  // lines.
  Held()->SetUninstalling(true);
  Held().reset();
});

}  // namespace

FileReport& FileReport::Instance() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  std::unique_ptr<FileReport>& report = Held();
  if (report == nullptr) {
    report =
        std::make_unique<FileReport>(Common::GetSystemPath(Common::SystemPath::kReportStateDir),
                                     Common::GetSystemPath(Common::SystemPath::kReportLogDir));
  }
  g_instance.store(report.get());
  return *report;
}

FileReport* FileReport::Existing() { return g_instance.load(); }

FileReport::FileReport(const std::string& stateDir, const std::string& logDir) {
  const std::string inState = stateDir + kFileName;
  path_ = access(inState.c_str(), F_OK) == 0 ? inState : logDir + kFileName;
  // Whoever started the run trusts what it reads here: never through a link, never into
  // anything but a regular file, and writable by root alone.
  file_ = OpenAppendStream(path_, 0644);
  skip_ = file_ == nullptr;
  TraceLog::Info("FileReport: Using %s, SkipReporting=%d", path_.c_str(), skip_ ? 1 : 0);
}

FileReport::~FileReport() {
  // A report made directly with other directories must not withdraw the process's one.
  if (g_instance.load() == this) g_instance.store(nullptr);
  if (file_ == nullptr) return;
  if (!skip_ && !uninstalling_) {
    // Without a SetResult the defaults close the file with Success and code 0. The stage line says
    // 100 even after a failure.
    WriteLine(FormatStageLine(stage_, 100));
    WriteLine(FormatResultLine(kind_, code_, description_));
  }
  SafeFClose(file_);
}

std::string FileReport::FormatStageLine(std::uint32_t stage, std::uint64_t value) {
  // A stage above 3 gets an empty tag, so the line starts with the space before "[Progress]".
  const char* tag = stage < 4 ? kStageTags[stage] : "";
  char line[96];
  std::snprintf(line, sizeof line, "%s [Progress] %llu", tag,
                static_cast<unsigned long long>(value));
  return line;
}

std::string FileReport::FormatResultLine(BootstrapResult kind, std::uint32_t code,
                                         const std::string& description) {
  const char* word = kind < 8 ? kResultWords[kind] : "";
  char head[96];
  std::snprintf(head, sizeof head, "[Result] %s [Code] %llu [Description] ", word,
                static_cast<unsigned long long>(code));
  // One result stays one line, whatever the description holds (a path, an error text).
  return head + EscapeControls(description);
}

void FileReport::WriteLine(const std::string& line) {
  std::fputs(line.c_str(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

void FileReport::SetProgress(std::uint32_t stage, std::uint32_t value) {
  if (skip_ || uninstalling_) return;
  // Moving from stage 0 to SetProgress(1, 5) writes "[Initialize] [Progress] 100" and then
  // "[Download] [Progress] 5".
  if (stage != stage_) {
    WriteLine(FormatStageLine(stage_, 100));
    stage_ = stage;
  }
  WriteLine(FormatStageLine(stage, value));
}

void FileReport::SetResult(BootstrapResult kind, std::uint32_t code,
                           const std::string& description) {
  if (skip_ || uninstalling_) return;
  kind_ = kind;
  code_ = code;
  description_ = description;
}

void ExitRecordingFailure(int status, const std::string& description, FileReport* report) {
  if (report != nullptr) {
    report->SetResult(kResultFailed, static_cast<std::uint32_t>(status), description);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // exit destroys static objects, so the report held in Held() still writes the result recorded
  // above; the callers' local objects are not destroyed.
  std::exit(status);
}
