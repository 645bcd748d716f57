#include "engine/package/rpm_query.h"

#include <memory>
#include <string>

#include "files/linux/shell_quote.h"
#include "files/process/child_output.h"
#include "files/process/command_runner.h"
#include "run/log/trace_log.h"
#include "run/sysfacts/system_rpm_db.h"

namespace {

// The list tags, after the attributes and the size, each an array of quoted words.
constexpr const char* kListTags[] = {"REQUIRENAME", "CONFLICTNAME", "OBSOLETENAME"};
constexpr std::size_t kFieldCount = kAttributeCount + 1 + std::size(kListTags);

std::string QueryFile(const Package& package) {
  const char* path = package.GetFilePath();
  return ShellQuote(path != nullptr ? path : "");
}

using Words = std::vector<std::string>;

// rpm's answer cut into fields at each line end outside quotes, each field into words at
// each blank outside quotes, with the shell quoting taken off ('...' and \x). Missing
// fields are empty.
std::vector<Words> SplitFields(const std::string& output) {
  std::vector<Words> fields(1);
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (std::size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    if (quoted) {
      if (c == '\'')
        quoted = false;
      else
        word += c;
      continue;
    }
    if (c == '\n' || c == ' ') {
      if (inWord) fields.back().push_back(word);
      word.clear();
      inWord = false;
      if (c == '\n') fields.emplace_back();
      continue;
    }
    inWord = true;
    if (c == '\'')
      quoted = true;
    else if (c == '\\' && i + 1 < output.size())
      word += output[++i];
    else
      word += c;
  }
  if (inWord) fields.back().push_back(word);
  fields.resize(kFieldCount);
  return fields;
}

// A single value: its words as rpm printed them, one blank between.
std::string Value(const Words& words) {
  std::string value;
  for (const std::string& word : words) value += (value.empty() ? "" : " ") + word;
  return value;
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
  const std::string output = Common::ReadAllOutput(*running);
  running->Wait();
  TraceLog::Debug("POpen(%s) -> (%s)", command.c_str(), output.c_str());
  return output;
}

std::string MakeRpmFileQueryCommand(const Package& package) {
  std::string format;
  for (int index = 0; index < kAttributeCount; ++index) {
    format += std::string("%{") + PackageAttributeTag(index) + ":shescape}\\n";
  }
  format += "%{SIZE}\\n";
  for (const char* tag : kListTags) format += std::string("[%{") + tag + ":shescape} ]\\n";
  return "rpm -qp " + QueryFile(package) + " --queryformat '" + format + "'" + SystemRpmDbOption();
}

RpmFileAnswer ParseRpmFileAnswer(const std::string& output) {
  const std::vector<Words> fields = SplitFields(output);
  RpmFileAnswer answer;
  for (int index = 0; index < kAttributeCount; ++index) {
    answer.attributes[index] = Value(fields[index]);
  }
  answer.size = Value(fields[kAttributeCount]);
  answer.requirements = fields[kAttributeCount + 1];
  answer.conflicts = fields[kAttributeCount + 2];
  answer.obsoletes = fields[kAttributeCount + 3];
  return answer;
}
