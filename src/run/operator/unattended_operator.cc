#include "run/operator/unattended_operator.h"

#include <cstring>
#include <string>

#include "run/log/trace_log.h"

namespace Setup {
namespace {

void Print(std::FILE* stream, const std::string& text) {
  std::fputs(text.c_str(), stream);
  std::fflush(stream);
}

void PrintLine(const std::string& text) { Print(stdout, text + "\n"); }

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
// or the progress goes.
class PackageStatusLines final : public rpmProgress {
 public:
  explicit PackageStatusLines(const std::string& title) { PrintLine(title); }
  ~PackageStatusLines() override {
    if (open_) Print(stdout, "Done\n");
  }
  void StartItem(std::uint64_t, const char* name, const char*) override {
    if (open_) Print(stdout, "Done\n");
    Print(stdout, std::string(name != nullptr ? name : "") + "...");
    open_ = true;
  }
  void Update(std::uint64_t, std::uint64_t) override {}

 private:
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
    Print(unattended.stream == Stream::kError ? stderr : stdout, unattended.notice);
  }
  Answer answer;
  answer.button = UnattendedAnswer(question);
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
  Print(stdout, ReadFileFiltered(output, &StartsWithWarning));
}

void UnattendedOperator::OpenStatus(const Status& status) { Print(stdout, status.text); }

void UnattendedOperator::CloseStatus() { Print(stdout, "Done\n"); }

void UnattendedOperator::CloseFailedStatus() { Print(stdout, "\n"); }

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
