/*
 * Turns each operator call into plain output and returns at once, without waiting for input. The
 * operator itself keeps no state: texts go through the shared plain lines, which end a line left
 * open before starting another. Status calls and the package status object push onto the same
 * stack of open lines, so whatever was opened last must be closed first.
 */
#include "run/operator/unattended_operator.h"

#include <cstring>
#include <exception>
#include <string>

#include "run/log/trace_log.h"
#include "run/operator/plain_lines.h"

namespace Setup {
namespace {

void PrintLine(const std::string& text) { PrintPlain(Stream::kOutput, text + "\n"); }

bool StartsWithWarning(const char* line) { return std::strncmp(line, "warning:", 8) == 0; }

// The title once, then each package's name on a line.
class PackageLines final : public rpmProgress {
 public:
  explicit PackageLines(const std::string& title) { PrintLine(title); }
  void StartItem(std::uint64_t, const char* name, const char*) override {
    PrintLine(name != nullptr ? name : "");
  }
  void Update(std::uint64_t, std::uint64_t) override {}
};

// The title, then "name..." per package, each closed by "Done" when the next one starts
// or the progress goes; the last one without "Done" when an error takes the progress.
class PackageStatusLines final : public rpmProgress {
 public:
  explicit PackageStatusLines(const std::string& title) : errors_(std::uncaught_exceptions()) {
    PrintLine(title);
  }
  ~PackageStatusLines() override {
    // Compares with the count taken at construction, so an error already in flight then does not
    // count as a failure: 0 then and 1 now ends the line without "Done", 1 and 1 prints it. With
    // no package started there is no line to close.
    if (open_) CloseStatusLine(std::uncaught_exceptions() <= errors_);
  }
  PackageStatusLines(const PackageStatusLines&) = delete;
  PackageStatusLines& operator=(const PackageStatusLines&) = delete;
  void StartItem(std::uint64_t, const char* name, const char*) override {
    // A next package starting is taken as success of the one before; closing first keeps at most
    // one status line of this object on the stack.
    if (open_) CloseStatusLine(true);
    OpenStatusLine(std::string(name != nullptr ? name : "") + "...");
    open_ = true;
  }
  void Update(std::uint64_t, std::uint64_t) override {}

 private:
  int errors_;
  bool open_ = false;
};

class NoBar final : public PercentProgress {
 public:
  void Set(int) override {}
};

}  // namespace

Answer UnattendedOperator::Ask(const Question& question) {
  const Unattended& unattended = question.unattended;
  if (!unattended.notice.empty()) {
    PrintPlain(unattended.stream, unattended.notice);
  }
  Answer answer;
  answer.button = UnattendedAnswer(question);
  // False when the question has no check box; otherwise the mark it started with.
  answer.checked = question.checkBox && question.checkBox->marked;
  for (const Entry& entry : question.entries) answer.entries.push_back(entry.text);
  return answer;
}

void UnattendedOperator::Tell(const Notice& notice) {
  PrintLine(notice.details.empty() ? notice.text : notice.text + "\n" + notice.details);
}

std::optional<std::vector<bool>> UnattendedOperator::ChooseFromList(const CheckListChoice&) {
  return std::nullopt;
}

void UnattendedOperator::TellFailedTransaction(std::FILE* output) {
  // Lines the filter accepts are dropped; if nothing is left, PrintPlain prints nothing and leaves
  // an open line open.
  PrintPlain(Stream::kOutput, ReadFileFiltered(output, &StartsWithWarning));
}

void UnattendedOperator::OpenStatus(const Status& status) { OpenStatusLine(status.text); }

void UnattendedOperator::CloseStatus() { CloseStatusLine(true); }

void UnattendedOperator::CloseFailedStatus() { CloseStatusLine(false); }

std::unique_ptr<rpmProgress> UnattendedOperator::PackageProgress(const std::string& title,
                                                                 std::uint64_t) {
  return std::make_unique<PackageLines>(title);
}

std::unique_ptr<rpmProgress> UnattendedOperator::PackageStatus(const std::string& title) {
  return std::make_unique<PackageStatusLines>(title);
}

std::unique_ptr<PercentProgress> UnattendedOperator::OpenPercent(const std::string&,
                                                                 const std::string& text) {
  PrintLine(text);
  return std::make_unique<NoBar>();
}

}  // namespace Setup
