// The dialogs and building blocks of the text screen, drawn with newt.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/diag/safe_assert.h"
#include "core/linux/stop_signals.h"
#include "run/display/local_text.h"
#include "run/operator/plain_lines.h"
#include "setup/screen/newt_impl.h"

namespace {

// The preferred line width in columns, and how far newt may move from it either way to find a
// better layout.
constexpr int kReflowWidth = 60;
constexpr int kReflowFlex = 5;

const char* Catalogue(MessageId id) { return LocalText(GetMessageStringW(id), kNoFitting); }

// newt keeps its own copies of the texts it is given; the casts only meet its old API.
char* Text(const char* text) { return const_cast<char*>(text != nullptr ? text : ""); }

struct Reflowed {
  std::string text;
  int width = 0;
  int height = 0;
};

// newt wants a writable buffer, hence the copy, and returns an allocated string that is freed here
// once copied. Null text is laid out as empty text, and a null result leaves the text empty.
Reflowed Reflow(const char* text, int width, int flexDown, int flexUp) {
  std::string copy = text != nullptr ? text : "";
  Reflowed out;
  char* flowed = newtReflowText(copy.data(), width, flexDown, flexUp, &out.width, &out.height);
  if (flowed != nullptr) {
    out.text = flowed;
    std::free(flowed);
  }
  return out;
}

void SetCell(newtGrid grid, int row, newtComponent component, int padTop, int anchor,
             int flags = 0) {
  SetComponentCell(grid, 0, row, component, 0, padTop, 0, 0, anchor, flags);
}

void SetCell(newtGrid grid, int row, newtGrid subgrid, int padTop, int padBottom, int anchor,
             int flags = 0) {
  newtGridSetField(grid, 0, row, NEWT_GRID_SUBGRID, subgrid, 0, padTop, 0, padBottom, anchor,
                   flags);
}

// Runs the form of the current dialog until one of the two buttons ends it; true for the
// second.
bool RunUntilButton(newtComponent form, newtComponent first, newtComponent second) {
  for (;;) {
    const newtExitStruct exit = DialogScope::Current().Run(form);
    // A hot key or another exit without a component only runs the form again, so the dialog ends
    // by a button or by an exception out of Run.
    if (exit.reason != newtExitStruct::NEWT_EXIT_COMPONENT) continue;
    if (exit.u.co == first) return false;
    if (second != nullptr && exit.u.co == second) return true;
  }
}

}  // namespace

void RunScreenForm(newtComponent form, newtExitStruct& exit) {
  // A form drawn while the stack unwinds cannot end by a throw: it waits for its key.
  const int stopFd = std::uncaught_exceptions() == 0 ? Common::StopSignalFd() : -1;
  // Without the watched descriptor newtFormRun would sleep through a stop signal until the next
  // key.
  if (stopFd >= 0) newtFormWatchFd(form, stopFd, NEWT_FD_READ);
  newtFormRun(form, &exit);
  if (stopFd >= 0 && exit.reason == newtExitStruct::NEWT_EXIT_FDREADY) {
    // Throwing lets the callers' scopes and forms be destroyed on the way out. When no signal is
    // pending, the caller simply gets the FDREADY exit.
    if (const int signal = Common::PendingStopSignal()) throw Common::RunStopped(signal);
  }
}

int ScreenCols() {
  if (TextScreenActive) {
    int cols = 0;
    int rows = 0;
    newtGetScreenSize(&cols, &rows);
    return cols;
  }
  winsize size{};
  // The query fails when standard output is a pipe or a file, and a terminal may report 0 columns;
  // both end in the fallback of 80.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

int ScreenRows() {
  if (TextScreenActive) {
    int cols = 0;
    int rows = 0;
    newtGetScreenSize(&cols, &rows);
    return rows;
  }
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  return 24;
}

// With room for 76 columns the text is wrapped at 60 and may settle between 55 and 65. With room
// for 62 the upper flex shrinks to 2, and with room for 50 the width is 50 with no upward flex, so
// the box never outgrows the room.
newtComponent MakeFlowedBox(const char* text) {
  const int widest = WidestTextOfNextWindow();
  const int width = std::min(kReflowWidth, widest);
  const Reflowed flowed =
      Reflow(text, width, kReflowFlex, std::clamp(widest - width, 0, kReflowFlex));
  return MakeFlowedText(flowed.text, flowed.width);
}

bool RunDialog(const char* title, const char* text, const char* note, ScreenComponent* component,
               ScreenGrid* subgrid, const char* first, const char* second, bool secondIsDefault,
               ScreenComponent* focus, ScreenComponent* form) {
  // Entries and check boxes of a sub-grid keep the arrow keys.
  DialogScope scope(subgrid == nullptr);
  // A form given by the caller is only borrowed. An own form is declared after the scope and so is
  // destroyed before it.
  const OwnedForm ownForm = form == nullptr ? NewForm() : nullptr;
  newtComponent target = form != nullptr ? Newt(form) : ownForm.get();
  newtGrid grid = newtCreateGrid(1, 4);
  if (text != nullptr) SetCell(grid, 0, MakeFlowedBox(text), 0, kAnchorLeft);
  // Row 1 has space for one of the two, so giving both trips the asserts; the branch below prefers
  // the sub-grid.
  if (subgrid != nullptr && component != nullptr) {
    MV_SAFE_ASSERT_AT("!subgrid", __FILE__);
    MV_SAFE_ASSERT_AT("!co", __FILE__);
  }
  // A row of space parts the text from what follows it; the window's own margin is above
  // the first row.
  const int below = text != nullptr ? 1 : 0;
  if (subgrid != nullptr) {
    SetCell(grid, 1, Newt(subgrid), below, 0, kAnchorLeft);
  } else if (component != nullptr) {
    SetCell(grid, 1, Newt(component), below, kAnchorCentre);
  }
  if (note != nullptr) SetCell(grid, 2, MakeFlowedBox(note), 1, kAnchorLeft);
  newtComponent firstButton = nullptr;
  newtComponent secondButton = nullptr;
  // The argument list ends at a null label, so a one-button dialog needs its own call. It leaves
  // secondButton null, which the focus choice and RunUntilButton both test.
  newtGrid buttons = second != nullptr ? newtButtonBar(Text(first), &firstButton, Text(second),
                                                       &secondButton, nullptr)
                                       : newtButtonBar(Text(first), &firstButton, nullptr);
  SetCell(grid, 3, buttons, 1, 0, kAnchorCentre, kGrowWidth);
  scope.Open(grid, title, target);
  // The focus can be set only once the form has its components, hence after Open. An explicit
  // focus wins over secondIsDefault, and secondIsDefault without a second button falls back to the
  // first.
  if (focus != nullptr) {
    newtFormSetCurrent(target, Newt(focus));
  } else {
    newtFormSetCurrent(target,
                       secondIsDefault && secondButton != nullptr ? secondButton : firstButton);
  }
  return RunUntilButton(target, firstButton, secondButton);
}

bool ShowDialog(const char* title, const char* text, const char* note, ScreenComponent* component,
                const char* first, const char* second, bool secondIsDefault) {
  return RunDialog(title, text, note, component, nullptr, first, second, secondIsDefault, nullptr,
                   nullptr);
}

ScreenGrid* MakeButtonRow(ScreenComponent** first, ScreenComponent** second, const char* firstLabel,
                          const char* secondLabel) {
  ScreenComponent* unused = nullptr;
  if (first == nullptr) {
    MV_SAFE_ASSERT_AT("next", __FILE__);
    // Gives the assignment below a valid target when the caller passed none.
    first = &unused;
  }
  newtComponent one = newtButton(0, 0, firstLabel != nullptr ? firstLabel : Catalogue(MSG_UI_NEXT));
  *first = Screen(one);
  // A null `second` asks for a single button, whereas a null label only selects the catalogue's
  // text.
  newtGrid inner = newtCreateGrid(second != nullptr ? 2 : 1, 1);
  newtGridSetField(inner, 0, 0, NEWT_GRID_COMPONENT, one, 0, 0, 0, 0, 0, 0);
  if (second != nullptr) {
    newtComponent two =
        newtButton(0, 0, secondLabel != nullptr ? secondLabel : Catalogue(MSG_UI_CANCEL));
    *second = Screen(two);
    newtGridSetField(inner, 1, 0, NEWT_GRID_COMPONENT, two, 2, 0, 0, 0, 0, 0);
  }
  newtGrid row = newtCreateGrid(2, 1);
  // The empty label sits in a growing cell and takes up the spare width, which pushes the buttons
  // to the right. This works only if the caller's own cell for the row grows too.
  newtGridSetField(row, 0, 0, NEWT_GRID_COMPONENT, newtLabel(-1, -1, ""), 0, 0, 0, 0, kAnchorRight,
                   kGrowWidth);
  newtGridSetField(row, 1, 0, NEWT_GRID_SUBGRID, inner, 0, 0, 0, 0, kAnchorRight, 0);
  return Screen(row);
}

ScreenComponent* MakeTextBox(std::string& text) {
  // A run of line breaks becomes one: blank lines would only waste the box's rows.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    // Only the last break of a run survives: "a\n\n\nb" becomes "a", two spaces, "\nb". The length
    // stays the same, so the index remains valid.
    if (text[i] == '\n' && text[i + 1] == '\n') text[i] = ' ';
  }
  if (!TextScreenActive) {
    Setup::PrintPlain(Setup::Stream::kOutput, text);
    // The caller's string comes back empty once printed; with the screen on it keeps the collapsed
    // text.
    text.clear();
    return nullptr;
  }
  return Screen(MakeFlowedBox(text.c_str()));
}

ScreenGrid* MakeLabeledScale(const char* text, int width, ScreenComponent** scale,
                             ScreenComponent** percentLabel) {
  if (!TextScreenActive) {
    Setup::PrintPlain(Setup::Stream::kOutput, std::string(text != nullptr ? text : "") + "\n");
    // Returns before the two output pointers are written, so callers have to initialise them.
    return nullptr;
  }
  newtComponent box = newtTextbox(-1, -1, width, 1, 0);
  newtTextboxSetText(box, text != nullptr ? text : "");
  // Four columns from the start, as wide as "100%".
  newtComponent label = newtLabel(-1, -1, "  0%");
  newtGrid top = newtCreateGrid(2, 1);
  // The padding brings box and label to the 60 columns of the bar: a width of 40 gets 16, and 40 +
  // 16 + 4 is 60. Above 56 there is no padding and the row becomes wider than the bar.
  newtGridSetField(top, 0, 0, NEWT_GRID_COMPONENT, box, 0, 0, std::max(0, 56 - width), 0,
                   kAnchorLeft, 0);
  newtGridSetField(top, 1, 0, NEWT_GRID_COMPONENT, label, 0, 0, 0, 0, kAnchorRight, 0);
  newtComponent bar = newtScale(-1, -1, 60, 100);
  newtGrid grid = newtCreateGrid(1, 2);
  SetCell(grid, 0, top, 0, 0, kAnchorCentre);
  SetCell(grid, 1, bar, 0, kAnchorCentre);
  if (scale != nullptr) *scale = Screen(bar);
  if (percentLabel != nullptr) *percentLabel = Screen(label);
  return Screen(grid);
}

ScreenComponent* MakeScrollableText(const char* text, int width, int preferredWidth) {
  const int usable = std::min(width - 2, WidestTextOfNextWindow());
  const int target = std::min(preferredWidth, usable);
  // The width starts at the widest usable value and may only shrink, down to the preferred one. On
  // 80 columns AskYesNoOnScreen passes 77 and 60, so with enough room the lines settle between 60
  // and 75.
  const Reflowed flowed = Reflow(text, usable, usable - target, 0);
  return Screen(MakeFlowedText(flowed.text, flowed.width));
}

ScreenComponent* MakeScreenWideTextBox(const char* text) {
  const Reflowed flowed = Reflow(text, std::min(ScreenCols() - 6, WidestTextOfNextWindow()), 5, 0);
  return Screen(MakeFlowedText(flowed.text, flowed.width));
}

ScreenGrid* MakeCheckboxRow(const char* text, int width, bool marked, ScreenComponent** checkbox,
                            ScreenComponent** textBox) {
  // The null sequence selects newt's default states, blank and asterisk, which IsCheckboxMarked
  // tells apart. The label is empty because the text goes into a box of its own that can wrap.
  newtComponent check = newtCheckbox(0, 0, "", marked ? '*' : ' ', nullptr, nullptr);
  std::string copy = text != nullptr ? text : "";
  newtComponent box = newtTextboxReflowed(-1, -1, copy.data(), width, 0, 0, 0);
  newtGrid grid = newtCreateGrid(2, 1);
  newtGridSetField(grid, 0, 0, NEWT_GRID_COMPONENT, check, 0, 1, 0, 0, kAnchorLeft, 0);
  newtGridSetField(grid, 1, 0, NEWT_GRID_COMPONENT, box, 0, 1, 0, 0, kAnchorLeft, 0);
  if (checkbox != nullptr) *checkbox = Screen(check);
  if (textBox != nullptr) *textBox = Screen(box);
  return Screen(grid);
}

bool AskYesNoOnScreen(const char* title, const char* text, bool focusFirst, const char* firstLabel,
                      const char* secondLabel) {
  DialogScope scope;
  const int cols = ScreenCols();
  // Three quarters of the screen, 60 of 80 columns. The multiplication has to come first, since 60
  // / 80 is 0 in integers.
  ScreenComponent* box = MakeScrollableText(text, cols - 3, cols * 60 / 80);
  ScreenComponent* first = nullptr;
  ScreenComponent* second = nullptr;
  ScreenGrid* buttons = MakeButtonRow(&first, &second, firstLabel, secondLabel);
  newtGrid grid = newtCreateGrid(1, 2);
  SetCell(grid, 0, Newt(box), 0, kAnchorLeft);
  SetCell(grid, 1, Newt(buttons), 1, -1, kAnchorCentre, kGrowWidth);
  const OwnedForm form = NewForm();
  scope.Open(grid, title, form.get());
  newtFormSetCurrent(form.get(), Newt(focusFirst ? first : second));
  // RunUntilButton reports the second button, so the negation makes true mean the first one.
  return !RunUntilButton(form.get(), Newt(first), Newt(second));
}

bool IsCheckboxMarked(ScreenComponent* checkbox) {
  // Null counts as unmarked. The state is read from the live component, so ask before its form is
  // destroyed.
  return checkbox != nullptr && newtCheckboxGetValue(Newt(checkbox)) != ' ';
}
