/*
 * Answers the program's questions and notices with dialogs while the text screen is open, and
 * hands the same call to the unattended operator while it is not. The test is made anew in each
 * operation, so a screen that closes during the run moves the following calls to plain lines.
 * Questions are sorted by layout and entries first; those with buttons alone go through
 * AskOnScreen, which turns the dialogs' true or false into a button index. Progress objects are
 * handed to the caller, whose release of them closes their windows.
 */
#include "setup/screen/screen_operator.h"

#include <algorithm>

#include "setup/screen/check_list.h"
#include "setup/screen/final_windows.h"
#include "setup/screen/question_windows.h"
#include "setup/screen/rpm_progress.h"
#include "setup/screen/text_output.h"

namespace Setup {
namespace {

// An empty text is left out of the dialog.
const char* Shown(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// Null for a button the question does not have, which gives a dialog with a single button. The
// pointer is into the question and lasts as long as it does.
const char* Button(const Question& question, std::size_t index) {
  return index < question.buttons.size() ? question.buttons[index].c_str() : nullptr;
}

// The dialogs answer with their second button as true, except the yes/no one.
std::size_t AskOnScreen(const Question& q, bool& checked) {
  const char* first = Button(q, 0);
  const char* second = Button(q, 1);
  // A check box outweighs the layout. The mark starts as the question sets it, and the dialog is
  // three quarters of the screen wide: 60 columns of 80, 75 of 100.
  if (q.checkBox) {
    checked = q.checkBox->marked;
    return AskQuestionWithCheckbox(q.title.c_str(), Shown(q.text), q.checkBox->text.c_str(),
                                   ScreenCols() * 60 / 80, checked, first, second)
               ? 1
               : 0;
  }
  switch (q.layout) {
    case Layout::kWideText:
      // The text travels as a component here, so the dialog's own text is null.
      return AskQuestion(q.title.c_str(), nullptr, Shown(q.note),
                         MakeScreenWideTextBox(q.text.c_str()), first, second, q.focus == 1)
                 ? 1
                 : 0;
    case Layout::kScrolling:
      // AskYesNo is true for the first button, the reverse of the other dialogs, hence 0 for true.
      // Its focus counts from 1: index 0 becomes 1, and other values become 2, the second button.
      return AskYesNo(q.title.c_str(), q.text.c_str(), q.focus == 0 ? 1 : 2, false, first, second)
                 ? 0
                 : 1;
    // Ask sends window questions elsewhere before this point; the plain dialog below serves the
    // rest.
    case Layout::kWindow:
    case Layout::kDialog:
      break;
  }
  return AskQuestion(q.title.c_str(), Shown(q.text), Shown(q.note), nullptr, first, second,
                     q.focus == 1)
             ? 1
             : 0;
}

// Owns the percent window and closes it when destroyed; copying is ruled out because two owners
// would close the same window twice.
class PercentBar final : public PercentProgress {
 public:
  explicit PercentBar(PercentWindow* window) : window_(window) {}
  ~PercentBar() override { ClosePercentWindow(window_); }
  PercentBar(const PercentBar&) = delete;
  PercentBar& operator=(const PercentBar&) = delete;
  // A percentage no higher than the one shown changes nothing, and neither does a call after the
  // screen has closed.
  void Set(int percentage) override { PercentWindow::Set(window_, percentage); }

 private:
  PercentWindow* window_;
};

}  // namespace

bool ScreenOperator::Interactive() const { return TextScreenActive != 0; }

int ScreenOperator::TextColumns() const { return TextScreenActive ? ScreenCols() : 0; }

Answer ScreenOperator::Ask(const Question& question) {
  if (!TextScreenActive) return unattended_.Ask(question);
  // Tested before the entries, so a window question that also has entries still gets the window
  // layout.
  if (question.layout == Layout::kWindow) return AskWindowOnScreen(question);
  if (!question.entries.empty()) return AskEntriesOnScreen(question);
  Answer answer;
  // The check mark is written into the answer by reference; without a check box it keeps the value
  // Answer starts with.
  answer.button = AskOnScreen(question, answer.checked);
  return answer;
}

void ScreenOperator::Tell(const Notice& notice) {
  if (!TextScreenActive) return unattended_.Tell(notice);
  if (!notice.details.empty()) return TellWithDetailsOnScreen(notice);
  ShowTitledMessage(notice.text.c_str(), notice.button.c_str(), notice.title.c_str());
}

std::optional<std::vector<bool>> ScreenOperator::ChooseFromList(const CheckListChoice& choice) {
  if (!TextScreenActive) return unattended_.ChooseFromList(choice);
  CheckListDialog dialog{choice, {}, {}};
  // Both callbacks refer to the caller's choice and to this operator, so they must not outlive
  // this call. The row must be an index into choice.rows.
  dialog.showHelp = [&](std::size_t row) {
    const CheckListRow& shown = choice.rows[row];
    ShowTitledMessage(shown.description.c_str(), choice.descriptionButton.c_str(),
                      shown.label.c_str());
  };
  dialog.accept = [&](const std::vector<bool>& marks) {
    // One mark is enough to accept. With none, or an empty list, the operator is told so and the
    // choice is refused.
    if (std::find(marks.begin(), marks.end(), true) != marks.end()) return true;
    Tell(choice.nothingChecked);
    return false;
  };
  return RunCheckListDialog(dialog);
}

void ScreenOperator::TellFailedTransaction(std::FILE* output) {
  if (!TextScreenActive) return unattended_.TellFailedTransaction(output);
  ShowTransactionLog(output);
}

void ScreenOperator::OpenStatus(const Status& status) {
  if (!TextScreenActive) return unattended_.OpenStatus(status);
  // An empty title becomes null, for a window without one; the text goes through "%s" so that
  // percent signs in it stay text.
  OpenStatusWindow(status.width, status.height, Shown(status.title), "%s", status.text.c_str());
}

void ScreenOperator::CloseStatus() {
  if (!TextScreenActive) return unattended_.CloseStatus();
  CloseStatusWindow();
}

void ScreenOperator::CloseFailedStatus() {
  if (!TextScreenActive) return unattended_.CloseFailedStatus();
  // On the screen a failed step closes its window just as a finished one does; only the unattended
  // operator is told the difference.
  CloseStatusWindow();
}

std::unique_ptr<rpmProgress> ScreenOperator::PackageProgress(const std::string& title,
                                                             std::uint64_t totalSize) {
  if (!TextScreenActive) return unattended_.PackageProgress(title, totalSize);
  return CreateRpmProgressWindow(title.c_str(), totalSize);
}

std::unique_ptr<rpmProgress> ScreenOperator::PackageStatus(const std::string& title) {
  if (!TextScreenActive) return unattended_.PackageStatus(title);
  return CreateStatusProgress(title.c_str());
}

std::unique_ptr<PercentProgress> ScreenOperator::OpenPercent(const std::string& title,
                                                             const std::string& text) {
  if (!TextScreenActive) return unattended_.OpenPercent(title, text);
  // The bar takes ownership of the new window, so the caller closes it by letting the returned
  // object go.
  return std::make_unique<PercentBar>(OpenPercentWindow(title.c_str(), text.c_str()));
}

}  // namespace Setup
