// The operator of a run as everything below the entry reaches it: a question answered by a
// button, a notice, a choice from a check list, a status window and the progress windows.
// The entry chooses one operator per run: the text screen (setup/screen/screen_operator.h)
// for an interactive run, else the unattended one, which answers each question as the
// question itself says an unattended run must and prints its notice; tests put a scripted
// one in place (test_support::ScriptedOperator).
//
//   Setup::Question question{title, text, note, {continueLabel, skipLabel}};
//   question.unattended.notice = std::string(trying) + "\n";   // on standard error
//   const bool skip = Setup::CurrentOperator().Ask(question).button == 1;
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run/operator/check_list.h"
#include "run/operator/package_progress.h"

namespace Setup {

enum class Stream { kOutput, kError };

// What a run that cannot ask does with a question: it takes a button (the focused one
// unless the question names another) and prints the notice, which carries its own line
// breaks, when there is one.
struct Unattended {
  std::optional<std::size_t> answer;
  std::string notice;
  Stream stream = Stream::kError;
};

// How the screen lays a question out; the words are the same in each.
enum class Layout {
  kDialog,     // the question dialog: text, note and a centred row of buttons
  kWideText,   // the text in a box as wide as the screen allows, scrolling when long
  kScrolling,  // the yes/no dialog: a scrolling text over buttons at the right edge
  // A window of its own: the text at most 60/80 of the screen wide (scrolling when taller
  // than the screen less 11 rows), the fields under it and the buttons at the right edge
  // of a row; of three buttons the first stands at the row's left edge.
  kWindow,
};

struct CheckBox {
  std::string text;
  bool marked = false;
};

// A labelled entry of a form (the dialog layout): 30 columns, scrolling; a hidden one shows
// nothing of what is typed. The focus starts in the first entry of a question.
struct Entry {
  std::string label;
  std::string text;  // the text it starts with
  bool hidden = false;
};

// A label and its value (the window layout): beside each other on a screen wider than 139
// columns, else the label above the value. `refresh`, when set, gives the value anew every
// second while the question is shown.
struct Field {
  std::string label;
  std::string value;
  std::function<std::string()> refresh;
};

// Texts are local multibyte strings; an empty text or note is left out.
struct Question {
  std::string title;
  std::string text;
  std::string note;
  std::vector<std::string> buttons;  // one or two, in the order shown
  std::size_t focus = 0;             // the button that has the focus: the default
  Layout layout = Layout::kDialog;
  std::optional<CheckBox> checkBox;  // a check box row between the text and the buttons
  std::vector<Entry> entries{};      // rows between the text and the note
  std::vector<Field> fields{};       // under the text
  // When not -1, the question also ends as soon as this descriptor is readable (what is
  // there is left for the caller to read).
  int wakeFd = -1;
  Unattended unattended;
};

struct Answer {
  std::size_t button = 0;
  bool checked = false;              // the check box as the operator left it
  std::vector<std::string> entries;  // the entries' texts as the operator left them
  bool woken = false;                // ended by the watched descriptor, not by a button
};

// A text under a title with one button; unattended, the text and a newline on standard
// output. Details, when there are any, stand in a box under the text (unattended, on a
// line of their own after it).
struct Notice {
  std::string title;
  std::string text;
  std::string button;
  std::string details{};
};

// A check list with "Next >" and "Cancel": a row's description is shown in a notice titled
// with its label on request, and "Next >" with no box checked shows `nothingChecked` and
// keeps the list.
struct CheckListChoice {
  std::string title;
  std::string text;
  int width = 0;  // of a box at depth 0, label included (a longer label is cut)
  std::vector<CheckListRow> rows;
  std::vector<CheckListLink> links;
  std::string descriptionButton;
  Notice nothingChecked;
};

// A window that stays up while a long step runs; unattended, the text without a newline,
// and "Done" and a newline when it closes (only the newline when its step failed). What is
// printed meanwhile ends the line first and stands on lines of its own; the text then comes
// again with its "Done", or not at all after a failure (run/operator/plain_lines.h).
struct Status {
  int width = 50;
  int height = 5;
  std::string title;  // "" none
  std::string text;
};

// A bar that only moves forward (the upgrade tool's runs); unattended there is no bar.
class PercentProgress {
 public:
  virtual ~PercentProgress() = default;
  virtual void Set(int percentage) = 0;
};

class Operator {
 public:
  virtual ~Operator() = default;

  // Whether a person answers (the text screen is open), so that a step offered only on
  // the screen is offered at all.
  virtual bool Interactive() const = 0;
  // The columns a screen shows display texts in, to which LocalText fits the texts of a
  // width mode (display/local_text.h); 0 when no screen shows them, and they stay whole.
  virtual int TextColumns() const { return 0; }

  virtual Answer Ask(const Question& question) = 0;
  virtual void Tell(const Notice& notice) = 0;
  // The marks accepted at "Next >", or none when the list was cancelled (always none
  // unattended).
  virtual std::optional<std::vector<bool>> ChooseFromList(const CheckListChoice& choice) = 0;
  // The package tool's output that a failed transaction captured, without its "warning:"
  // lines, as an error.
  virtual void TellFailedTransaction(std::FILE* output) = 0;

  // Status windows nest; each Open is closed by one Close, the latest first.
  virtual void OpenStatus(const Status& status) = 0;
  virtual void CloseStatus() = 0;
  // Closes the latest status window of a step that failed: unattended the line ends without
  // "Done", so that a failure never reads as a success; a window on the screen just goes.
  virtual void CloseFailedStatus() { CloseStatus(); }
  // The package transaction's window (the package and the whole transaction), and a status
  // window naming each package; unattended, the title and the packages as lines.
  virtual std::unique_ptr<rpmProgress> PackageProgress(const std::string& title,
                                                       std::uint64_t totalSize) = 0;
  virtual std::unique_ptr<rpmProgress> PackageStatus(const std::string& title) = 0;
  // A percent window with the text; unattended, the text and a newline.
  virtual std::unique_ptr<PercentProgress> OpenPercent(const std::string& title,
                                                       const std::string& text) = 0;
};

// The operator of the run: the one in place, else the unattended one.
Operator& CurrentOperator();
// For the entry and test support: puts `op` in place (null: the unattended one again) and
// returns the one in place before.
Operator* UseOperator(Operator* op);

// The button a run that cannot ask takes.
std::size_t UnattendedAnswer(const Question& question);

}  // namespace Setup
