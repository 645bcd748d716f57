// The entry dialog and the window layout of the operator's questions, drawn with newt.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "setup/screen/newt_impl.h"
#include "setup/screen/question_windows.h"

namespace {

constexpr int kEntryWidth = 30;
constexpr int kLabelWidth = 30;
constexpr int kTickMilliseconds = 1000;
// Above this many columns a field's label and value stand side by side.
constexpr int kStackedUpToColumns = 139;

// Null for a button the question does not have, which the callers pass on as a missing label.
const char* Button(const Setup::Question& question, std::size_t index) {
  return index < question.buttons.size() ? question.buttons[index].c_str() : nullptr;
}

// The text reflowed to `width` columns exactly (no flex), and its row count.
std::string ReflowTo(const std::string& text, int width, int& rows) {
  // newtReflowText takes a non-const pointer, so it gets a copy of the text.
  std::string copy = text;
  int actualWidth = 0;
  rows = 1;
  char* flowed = newtReflowText(copy.data(), width, 0, 0, &actualWidth, &rows);
  std::string out = flowed != nullptr ? flowed : "";
  // newt allocates the flowed text with malloc and leaves it to the caller, hence free once it has
  // been copied.
  std::free(flowed);
  // An empty text still gets a box of one row.
  if (rows < 1) rows = 1;
  return out;
}

// The height comes from the text given here. Unlike a MakeFlowedText box, this one is unknown to
// the dialog scope, which cannot cut its rows or scroll it.
newtComponent FixedBox(const std::string& text, int width) {
  int rows = 1;
  const std::string flowed = ReflowTo(text, width, rows);
  newtComponent box = newtTextbox(-1, -1, width, rows, 0);
  newtTextboxSetText(box, flowed.c_str());
  return box;
}

}  // namespace

// Offers at most two buttons. The texts come back in the order of question.entries, whichever
// button was chosen.
Setup::Answer AskEntriesOnScreen(const Setup::Question& question) {
  // The entries live in this form until their texts have been read.
  const OwnedForm form = NewForm();
  newtGrid grid = newtCreateGrid(2, static_cast<int>(question.entries.size()));
  std::vector<newtComponent> entries;
  for (std::size_t row = 0; row < question.entries.size(); ++row) {
    const Setup::Entry& entry = question.entries[row];
    newtComponent label = newtTextbox(-1, -1, kLabelWidth, 1, 0);
    newtTextboxSetText(label, entry.label.c_str());
    // With NEWT_FLAG_SCROLL an entry accepts text longer than its 30 visible columns.
    const int flags = NEWT_FLAG_SCROLL | (entry.hidden ? NEWT_FLAG_HIDDEN : 0);
    newtComponent field = newtEntry(-1, -1, entry.text.c_str(), kEntryWidth, nullptr, flags);
    // A blank row goes above each entry but the first: three entries take 1 + 2 + 2 = 5 rows.
    const int top = row == 0 ? 0 : 1;
    const int at = static_cast<int>(row);
    newtGridSetField(grid, 0, at, NEWT_GRID_COMPONENT, label, 0, top, 1, 0, kAnchorLeft, 0);
    newtGridSetField(grid, 1, at, NEWT_GRID_COMPONENT, field, 0, top, 0, 0, kAnchorLeft, 0);
    entries.push_back(field);
  }
  const char* note = question.note.empty() ? nullptr : question.note.c_str();
  const char* text = question.text.empty() ? nullptr : question.text.c_str();
  Setup::Answer answer;
  const bool second =
      RunDialog(question.title.c_str(), text, note, nullptr, Screen(grid), Button(question, 0),
                Button(question, 1), question.focus == 1,
                entries.empty() ? nullptr : Screen(entries.front()), Screen(form.get()));
  // RunDialog tells only whether the second button was chosen, which gives index 1 or 0 in
  // question.buttons.
  answer.button = second ? 1 : 0;
  for (newtComponent field : entries) {
    // Read while the form still holds the entries. A null value becomes an empty string, so that
    // the answer has one text for each entry.
    const char* value = newtEntryGetValue(field);
    answer.entries.emplace_back(value != nullptr ? value : "");
  }
  return answer;
}

namespace {

// The fields of a window and their value boxes, refreshed on the form's timer.
struct FieldBoxes {
  // values[i] is the box of fields[i]; RefreshFields relies on this order.
  std::vector<newtComponent> values;
  // Kept so that a refreshed value is flowed to the same width as the first one.
  int valueWidth = 0;
};

newtGrid MakeFieldGrid(const std::vector<Setup::Field>& fields, FieldBoxes& boxes) {
  const int cols = ScreenCols();
  const bool sideBySide = cols > kStackedUpToColumns;
  // At 140 columns label and value share 140 * 60 / 80 = 105 columns, 30 for the label and 75 for
  // the value. At 80 columns they are stacked and the value gets 60.
  boxes.valueWidth =
      sideBySide ? std::max(kLabelWidth, cols * 60 / 80 - kLabelWidth) : cols * 60 / 80;
  const int count = static_cast<int>(fields.size());
  // Stacked, field i takes rows 2i and 2i + 1, so field 2 has its label in row 4 and its value in
  // row 5.
  newtGrid grid = sideBySide ? newtCreateGrid(2, count) : newtCreateGrid(1, count * 2);
  for (int i = 0; i < count; ++i) {
    const Setup::Field& field = fields[static_cast<std::size_t>(i)];
    newtComponent label = FixedBox(field.label, kLabelWidth);
    newtComponent value = FixedBox(field.value, boxes.valueWidth);
    boxes.values.push_back(value);
    const int top = i == 0 ? 0 : 1;
    if (sideBySide) {
      newtGridSetField(grid, 0, i, NEWT_GRID_COMPONENT, label, 0, top, 1, 0, kAnchorLeft, 0);
      newtGridSetField(grid, 1, i, NEWT_GRID_COMPONENT, value, 0, top, 0, 0, kAnchorLeft, 0);
    } else {
      newtGridSetField(grid, 0, i * 2, NEWT_GRID_COMPONENT, label, 0, top, 0, 0, kAnchorLeft, 0);
      newtGridSetField(grid, 0, i * 2 + 1, NEWT_GRID_COMPONENT, value, 0, 0, 0, 0, kAnchorLeft, 0);
    }
  }
  return grid;
}

// One or two buttons at the right edge; of three, the first at the left edge.
newtGrid MakeWindowButtons(const Setup::Question& question, std::vector<newtComponent>& buttons) {
  // Without a second button its pointer is not handed over and stays null, so only one component
  // is listed.
  if (question.buttons.size() < 3) {
    ScreenComponent* first = nullptr;
    ScreenComponent* second = nullptr;
    ScreenGrid* row = MakeButtonRow(&first, question.buttons.size() > 1 ? &second : nullptr,
                                    Button(question, 0), Button(question, 1));
    buttons.push_back(Newt(first));
    if (second != nullptr) buttons.push_back(Newt(second));
    return Newt(row);
  }
  newtComponent aside = newtButton(0, 0, Button(question, 0));
  ScreenComponent* first = nullptr;
  ScreenComponent* second = nullptr;
  ScreenGrid* right = MakeButtonRow(&first, &second, Button(question, 1), Button(question, 2));
  // The left button is question.buttons[0], so the pair at the right has the indices 1 and 2.
  buttons = {aside, Newt(first), Newt(second)};
  newtGrid row = newtCreateGrid(2, 1);
  newtGridSetField(row, 0, 0, NEWT_GRID_COMPONENT, aside, 0, 0, 2, 0, kAnchorLeft, 0);
  // Growing in width lets this cell take the spare columns, which holds the pair at the right edge
  // while the first button stays at the left.
  newtGridSetField(row, 1, 0, NEWT_GRID_SUBGRID, Newt(right), 0, 0, 0, 0, kAnchorRight, kGrowWidth);
  return row;
}

void RefreshFields(const std::vector<Setup::Field>& fields, const FieldBoxes& boxes) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Fields without a refresh function keep the text they were opened with.
    if (!fields[i].refresh) continue;
    int rows = 1;
    // The new row count is not used: the box keeps the height of its first value, so a refreshed
    // text shows no more lines than that one took.
    const std::string flowed = ReflowTo(fields[i].refresh(), boxes.valueWidth, rows);
    newtTextboxSetText(boxes.values[i], flowed.c_str());
  }
  // One redraw after all boxes are set.
  newtRefresh();
}

// Runs the form until a button ends it or the descriptor is readable.
Setup::Answer RunWindowForm(newtComponent form, const Setup::Question& question,
                            const std::vector<newtComponent>& buttons, const FieldBoxes& boxes) {
  Setup::Answer answer;
  for (;;) {
    const newtExitStruct exit = DialogScope::Current().Run(form);
    // No button was pressed, so answer.button says nothing here; a caller has to look at woken
    // first.
    if (exit.reason == newtExitStruct::NEWT_EXIT_FDREADY) {
      answer.woken = true;
      return answer;
    }
    // A tick only renews the values; the operator stays in the same window with the focus where it
    // was.
    if (exit.reason == newtExitStruct::NEWT_EXIT_TIMER) {
      RefreshFields(question.fields, boxes);
      continue;
    }
    // Hot keys that the scope did not use for scrolling end up here and are passed over.
    if (exit.reason != newtExitStruct::NEWT_EXIT_COMPONENT) continue;
    const auto found = std::find(buttons.begin(), buttons.end(), exit.u.co);
    if (found == buttons.end()) continue;
    answer.button = static_cast<std::size_t>(found - buttons.begin());
    return answer;
  }
}

}  // namespace

Setup::Answer AskWindowOnScreen(const Setup::Question& question) {
  // Declared before the form, so that the form is destroyed first and the window popped after it.
  DialogScope scope;
  const int cols = ScreenCols();
  ScreenComponent* box = MakeScrollableText(question.text.c_str(), cols - 3, cols * 60 / 80);
  FieldBoxes boxes;
  std::vector<newtComponent> buttons;
  newtGrid grid = newtCreateGrid(1, 3);
  SetComponentCell(grid, 0, 0, Newt(box), 0, 0, 0, 0, kAnchorLeft, 0);
  // Without fields row 1 stays unset and takes no space between text and buttons.
  if (!question.fields.empty()) {
    newtGridSetField(grid, 0, 1, NEWT_GRID_SUBGRID, MakeFieldGrid(question.fields, boxes), 0, 1, 0,
                     0, kAnchorLeft, 0);
  }
  newtGridSetField(grid, 0, 2, NEWT_GRID_SUBGRID, MakeWindowButtons(question, buttons), 0, 1, 0, 0,
                   0, kGrowWidth);
  const OwnedForm form = NewForm();
  scope.Open(grid, question.title.c_str(), form.get());
  // A focus past the end falls on the last button: 5 with two buttons gives 1. MakeWindowButtons
  // lists at least one, so the subtraction cannot wrap.
  newtFormSetCurrent(form.get(), buttons[std::min(question.focus, buttons.size() - 1)]);
  // A negative descriptor means that nothing but the operator ends the window.
  if (question.wakeFd >= 0) newtFormWatchFd(form.get(), question.wakeFd, NEWT_FD_READ);
  // The timer is set only when some field can change; otherwise the form would wake each second
  // for nothing.
  const bool ticking = std::any_of(question.fields.begin(), question.fields.end(),
                                   [](const Setup::Field& field) { return bool(field.refresh); });
  if (ticking) newtFormSetTimer(form.get(), kTickMilliseconds);
  return RunWindowForm(form.get(), question, buttons, boxes);
}

void TellWithDetailsOnScreen(const Setup::Notice& notice) {
  // A copy of its own, since the notice is const; it lives until ShowDialog has returned.
  std::string details = notice.details;
  // With no second label there is no choice to report, so nothing is returned.
  ShowDialog(notice.title.c_str(), notice.text.c_str(), nullptr, MakeTextBox(details),
             notice.button.c_str(), nullptr, false);
}
