#include "engine/package/rpm_query.h"

#include <unistd.h>

#include <cerrno>

#include "engine/package/package.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "setup_base/log/trace_log.h"

namespace {

std::string QueryFile(const Package& package) {
  const char* path = package.GetFilePath();
  return ShellQuote(path != nullptr ? path : "");
}

}  // namespace

std::string ReadCommandOutput(const std::string& command) {
  Common::CommandOptions options;
  options.cleanLibraryEnvironment = true;
  std::unique_ptr<Common::RunningCommand> running =
      Common::CommandRunner::Current().Start(command, options);
  if (!running) {
    TraceLog::Debug("POpen(%s) - failed!", command.c_str());
    return {};
  }
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(running->OutputFd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  running->Wait();
  TraceLog::Debug("POpen(%s) -> (%s)", command.c_str(), output.c_str());
  return output;
}

std::string MakeRpmQueryCommand(const Package& package, const char* tag) {
  return "rpm -qp " + QueryFile(package) + " --queryformat '%{" + tag + "}'";
}

std::string MakeRpmQueryListCommand(const Package& package, const char* tag) {
  return "rpm -qp " + QueryFile(package) + " --queryformat '[%{" + tag + "};]'";
}

void RunRpmQueryList(const std::string& command, std::vector<std::string>& list) {
  list.clear();
  const std::string output = ReadCommandOutput(command);
  std::size_t start = 0;
  for (std::size_t end = output.find(';'); end != std::string::npos;
       end = output.find(';', start)) {
    list.push_back(output.substr(start, end - start));
    start = end + 1;
  }
}
