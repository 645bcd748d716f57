/*
 * Runs the commands of the kernel-module steps through the process's current command runner and
 * logs them, either to completion in one call or as a started command whose output the caller
 * pulls line by line. In the second form the caller reads until ReadLine gives false and then
 * calls Close for the exit code; destroying the object closes it too. The remaining helpers turn
 * UTF-16 texts and errors into UTF-8 for the log and the operator, and extend this process's PATH.
 */
#include "kmod/commands/kmod_commands.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "core/text/utf.h"
#include "run/display/local_text.h"
#include "run/display/notices.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/support/trace_path.h"

namespace {

// The longest "PATH=..." assignment that set_sbin_path makes.
constexpr std::size_t kPathAssignmentLimit = 1023;

}  // namespace

int RunLoggedCommand(const char* command, const char* purpose) {
  TraceLog::Info("%s\nTry to run command: %s", purpose, command);
  std::string output;
  const int status = Common::CommandRunner::Current().Run(command, {}, &output);
  TraceLog::Info("Ret: %d\nOutput: %s", status, output.c_str());
  return status;
}

CommandOutput::CommandOutput(std::unique_ptr<Common::RunningCommand> command)
    : command_(std::move(command)) {
  if (command_ != nullptr) output_.emplace(*command_);
}

CommandOutput::~CommandOutput() { Close(); }

bool CommandOutput::ReadLine(std::string& line, std::size_t limit) {
  line.clear();
  return output_ && output_->ReadLine(line, limit);
}

int CommandOutput::Close() {
  if (command_ == nullptr) return -1;
  // The reader was built on *command_, so it goes before the wait; from here on ReadLine gives
  // false. command_ itself stays set, so the destructor waits on it once more after an explicit
  // Close.
  output_.reset();
  return command_->Wait();
}

std::unique_ptr<CommandOutput> LaunchCommand(const std::string& command) {
  TraceLog::Info("Launching '%s'.", command.c_str());
  std::unique_ptr<Common::RunningCommand> started =
      Common::CommandRunner::Current().Start(command, {});
  if (started == nullptr) {
    TraceLog::Error("Can't run '%s': %s", command.c_str(), std::strerror(errno));
    return nullptr;
  }
  return std::make_unique<CommandOutput>(std::move(started));
}

std::string CatalogueUtf8(const char16_t* text) {
  std::string narrow;
  if (text != nullptr) Utf16ToUtf8(narrow, text, kNoLimit);
  return narrow;
}

void ShowKernelModuleError(const Common::Error& error) {
  TraceLog::ErrorDump(error);
  std::string message;
  const Common::String wide = error.Message();
  Utf16ToUtf8(message, wide.c_str(), wide.size());
  Setup::CurrentOperator().Tell(
      Setup::ErrorNotice(message, LocalText(GetMessageStringW(MSG_UI_OK), 0)));
}

void set_sbin_path() {
  TracePath("Before set_sbin_path");
  const char* path = std::getenv("PATH");
  std::string assignment = path != nullptr ? std::string("PATH=") + path + ":/sbin:/usr/sbin"
                                           : std::string("PATH=/sbin:/usr/sbin:/bin:/usr/bin");
  // The limit counts the five characters of "PATH=", so the value passed to setenv has at most
  // 1018.
  if (assignment.size() > kPathAssignmentLimit) assignment.resize(kPathAssignmentLimit);
  setenv("PATH", assignment.c_str() + std::strlen("PATH="), 1);
  TracePath("After set_sbin_path");
}
