// What every window of the text screen shares: the check of the terminal's size at each
// new window, the standing windows that a dialog takes down and puts back, and the dialog
// scope, which fits a dialog's texts into the screen and scrolls the one that does not fit.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "core/base/run_value.h"
#include "core/diag/safe_assert.h"
#include "run/display/local_text.h"
#include "run/errors/installer_error.h"
#include "setup/screen/newt_impl.h"
#include "setup/screen/text_screen.h"

// A text in whole rows: a box in a form of its own, which newt measures from the box's width
// and the form's fixed height. The dialog sets the rows once it knows what fits, and sets
// the text's grid cell again so that newt measures the grid anew.
struct ScrollingText {
  newtComponent form = nullptr;
  newtComponent box = nullptr;
  newtComponent bar = nullptr;
  std::vector<std::string> lines;
  int width = 0;
  int rows = 0;
  int top = 0;
  // Its cell, once placed with SetComponentCell.
  newtGrid grid = nullptr;
  int cell[8] = {};

  int Lines() const { return static_cast<int>(lines.size()); }
  bool Scrolls() const { return rows < Lines(); }

  void Place() {
    newtGridSetField(grid, cell[0], cell[1], NEWT_GRID_COMPONENT, form, cell[2], cell[3], cell[4],
                     cell[5], cell[6], cell[7]);
  }

  void SetRows(int shown) {
    rows = shown;
    newtFormSetHeight(form, rows);
    if (grid != nullptr) Place();
  }

  // The box gets its rows, and the bar (a column right of the box) when it scrolls.
  void Finish() {
    newtTextboxSetHeight(box, rows);
    if (Scrolls()) {
      bar = newtVerticalScrollbar(width + 1, 0, rows, NEWT_COLORSET_WINDOW,
                                  NEWT_COLORSET_ACTCHECKBOX);
      newtFormAddComponent(form, bar);
    }
    // The text takes no key of its own: the dialog's scroll keys move it.
    newtComponentTakesFocus(form, 0);
    if (grid != nullptr) Place();
    Show();
  }

  void Show() {
    std::string shown;
    for (int line = top; line < top + rows && line < Lines(); ++line) {
      if (line > top) shown += '\n';
      shown += lines[static_cast<std::size_t>(line)];
    }
    newtTextboxSetText(box, shown.c_str());
    if (bar != nullptr) newtScrollbarSet(bar, top, Lines() - rows);
  }

  void ScrollBy(int step) {
    top = std::clamp(top + step, 0, Lines() - rows);
    Show();
    newtRefresh();
  }
};

namespace {

struct Standing {
  StandingWindow* window;
  std::size_t hiddenBy;  // 0: on the screen; else the depth of the dialog that took it down
};

std::vector<Standing>& StandingWindows() {
  static std::vector<Standing> windows;
  return windows;
}

std::vector<DialogScope*>& Scopes() {
  static std::vector<DialogScope*> scopes;
  return scopes;
}

// The texts made for the dialog that opens next.
std::vector<std::unique_ptr<ScrollingText>>& PendingTexts() {
  static std::vector<std::unique_ptr<ScrollingText>> texts;
  return texts;
}

void ForgetWindows() {
  StandingWindows().clear();
  PendingTexts().clear();
}

const Common::RunValue kWindows([] {
  ForgetWindows();
  Scopes().clear();
});

char* Text(const char* text) { return const_cast<char*>(text != nullptr ? text : ""); }

int Width(const std::string& text) { return TextDisplayWidthOrZero(text.c_str(), text.size()); }

// Where newtGridWrappedWindow puts the window of a grid: centred on the screen, the grid
// inside a column and a row of padding, at least as wide as the title and two columns.
WindowRect PlacedWindow(int gridWidth, int gridHeight, const char* title) {
  const int titleWidth = title != nullptr ? TextDisplayWidthOrZero(title, std::strlen(title)) : 0;
  const int width = std::max(gridWidth, titleWidth + 2) + 2;
  const int height = gridHeight + 2;
  const int left = (ScreenCols() - width) / 2;
  const int top = (ScreenRows() - height) / 2;
  return {left - 1, top - 1, left + width, top + height};
}

// The border and the shadow (a column to the right, a row below) inside the room.
bool FitsAcross(const WindowRect& window, const WindowRect& room) {
  return window.left >= room.left && window.right + 1 <= room.right;
}
bool FitsDown(const WindowRect& window, const WindowRect& room) {
  return window.top >= room.top && window.bottom + 1 <= room.bottom;
}

// Between the root text and the help line; inside the innermost open dialog, off its border
// by a column on each side.
WindowRect RoomOfNextWindow() {
  for (auto scope = Scopes().rbegin(); scope != Scopes().rend(); ++scope) {
    if (const WindowRect* parent = (*scope)->Window()) {
      return {parent->left + 2, parent->top + 1, parent->right - 1, parent->bottom - 1};
    }
  }
  return {0, 1, ScreenCols() - 1, ScreenRows() - 2};
}

// A line wider than `width` cut into lines of at most that width, characters kept whole.
void AddCutLine(std::vector<std::string>& lines, const std::string& line, int width) {
  std::size_t start = 0;
  std::size_t at = 0;
  std::mbstate_t state{};
  while (at < line.size()) {
    const std::size_t used = std::mbrlen(line.data() + at, line.size() - at, &state);
    const std::size_t step = used == 0 || used > line.size() - at ? 1 : used;
    if (at > start && Width(line.substr(start, at + step - start)) > width) {
      lines.push_back(line.substr(start, at - start));
      start = at;
    }
    at += step;
  }
  lines.push_back(line.substr(start));
}

std::vector<std::string> SplitLines(const std::string& flowed, int width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = flowed.find('\n', start);
    AddCutLine(lines, flowed.substr(start, end == std::string::npos ? end : end - start), width);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

int ScrollStep(int key, int rows, bool arrows) {
  switch (key) {
    case NEWT_KEY_PGUP:
      return -std::max(1, rows - 1);
    case NEWT_KEY_PGDN:
      return std::max(1, rows - 1);
    case NEWT_KEY_UP:
      return arrows ? -1 : 0;
    case NEWT_KEY_DOWN:
      return arrows ? 1 : 0;
    default:
      return 0;
  }
}

}  // namespace

void LeaveTextScreen() {
  CloseTextScreen();
  TextScreenActive = 0;
  ForgetWindows();
}

void RequireScreenSize() {
  if (!TextScreenActive || TerminalFitsScreen()) return;
  const std::string message = SmallTerminalMessage();
  LeaveTextScreen();
  RaiseFatalError("%s", message.c_str());
}

void OpenStanding(StandingWindow& window) {
  RequireScreenSize();
  window.Draw();
  StandingWindows().push_back({&window, 0});
}

void CloseStanding(StandingWindow& window) {
  std::vector<Standing>& windows = StandingWindows();
  const auto found = std::find_if(windows.begin(), windows.end(),
                                  [&](const Standing& entry) { return entry.window == &window; });
  if (found == windows.end()) return;
  if (found->hiddenBy == 0 && TextScreenActive) window.Remove();
  windows.erase(found);
}

bool StandingShown(const StandingWindow& window) {
  for (const Standing& entry : StandingWindows()) {
    if (entry.window == &window) return entry.hiddenBy == 0 && TextScreenActive;
  }
  return false;
}

DialogScope::DialogScope(bool arrowsScroll) : arrowsScroll_(arrowsScroll) {
  RequireScreenSize();
  const std::size_t depth = Scopes().size() + 1;
  std::vector<Standing>& windows = StandingWindows();
  for (auto entry = windows.rbegin(); entry != windows.rend(); ++entry) {
    if (entry->hiddenBy != 0) continue;
    entry->window->Remove();
    entry->hiddenBy = depth;
  }
  Scopes().push_back(this);
}

DialogScope::~DialogScope() {
  const std::size_t depth = Scopes().size();
  if (depth == 0 || Scopes().back() != this) MV_SAFE_ASSERT_AT("scope", __FILE__);
  if (depth != 0) Scopes().pop_back();
  // Texts made for a dialog that never opened go with it.
  if (!open_) PendingTexts().clear();
  if (!TextScreenActive) return;
  if (open_) newtPopWindow();
  for (Standing& entry : StandingWindows()) {
    if (entry.hiddenBy != depth) continue;
    entry.hiddenBy = 0;
    entry.window->Draw();
  }
}

DialogScope& DialogScope::Current() {
  if (Scopes().empty()) MV_SAFE_ASSERT_AT("dialog", __FILE__);
  return *Scopes().back();
}

// The rows of the texts in the grid's own cells, the tallest cut first, until the window
// fits between the room's top and bottom (newt measures a grid anew only when one of its
// cells is set).
void DialogScope::FitRows(newtGrid grid, const char* title, const WindowRect& room) {
  int width = 0;
  int height = 0;
  newtGridGetSize(grid, &width, &height);
  int most = height;
  while (most > 1 && !FitsDown(PlacedWindow(width, most, title), room)) --most;
  for (int excess = height - most; excess > 0; --excess) {
    ScrollingText* tallest = nullptr;
    for (const std::unique_ptr<ScrollingText>& text : texts_) {
      if (text->grid == grid && text->rows > 1 &&
          (tallest == nullptr || text->rows > tallest->rows)) {
        tallest = text.get();
      }
    }
    if (tallest == nullptr) break;
    tallest->SetRows(tallest->rows - 1);
  }
}

void DialogScope::Open(newtGrid grid, const char* title, newtComponent form) {
  for (std::unique_ptr<ScrollingText>& text : PendingTexts()) texts_.push_back(std::move(text));
  PendingTexts().clear();
  FitRows(grid, title, RoomOfNextWindow());
  for (const std::unique_ptr<ScrollingText>& text : texts_) text->Finish();
  int width = 0;
  int height = 0;
  newtGridGetSize(grid, &width, &height);
  newtGridWrappedWindow(grid, Text(title));
  window_ = PlacedWindow(width, height, title);
  open_ = true;
  newtGridAddComponentsToForm(grid, form, 1);
  newtGridFree(grid, 1);
  if (ScrolledText() == nullptr) return;
  for (int key : {NEWT_KEY_PGUP, NEWT_KEY_PGDN}) newtFormAddHotKey(form, key);
  if (arrowsScroll_) {
    for (int key : {NEWT_KEY_UP, NEWT_KEY_DOWN}) newtFormAddHotKey(form, key);
  }
}

// Of several texts that scroll, the one with the most lines.
ScrollingText* DialogScope::ScrolledText() const {
  ScrollingText* scrolled = nullptr;
  for (const std::unique_ptr<ScrollingText>& text : texts_) {
    if (text->Scrolls() && (scrolled == nullptr || text->Lines() > scrolled->Lines())) {
      scrolled = text.get();
    }
  }
  return scrolled;
}

newtExitStruct DialogScope::Run(newtComponent form) {
  for (;;) {
    newtExitStruct exit{};
    RunScreenForm(form, exit);
    ScrollingText* text = ScrolledText();
    if (exit.reason == newtExitStruct::NEWT_EXIT_HOTKEY && text != nullptr) {
      if (const int step = ScrollStep(exit.u.key, text->rows, arrowsScroll_)) {
        text->ScrollBy(step);
        continue;
      }
    }
    return exit;
  }
}

int WidestTextOfNextWindow() {
  const WindowRect room = RoomOfNextWindow();
  for (int width = room.right - room.left; width > 3; --width) {
    if (FitsAcross(PlacedWindow(width, 1, nullptr), room)) return width - 2;
  }
  return 1;
}

newtComponent MakeFlowedText(const std::string& flowed, int width) {
  const int widest = std::max(1, WidestTextOfNextWindow());
  auto text = std::make_unique<ScrollingText>();
  text->lines = SplitLines(flowed, widest);
  text->width = std::clamp(width, 1, widest);
  for (const std::string& line : text->lines) text->width = std::max(text->width, Width(line));
  text->rows = text->Lines();
  text->form = newtForm(nullptr, nullptr, 0);
  text->box = newtTextbox(0, 0, text->width, text->rows, 0);
  newtFormAddComponent(text->form, text->box);
  newtFormSetHeight(text->form, text->rows);
  newtComponent form = text->form;
  PendingTexts().push_back(std::move(text));
  return form;
}

void SetComponentCell(newtGrid grid, int col, int row, newtComponent component, int padLeft,
                      int padTop, int padRight, int padBottom, int anchor, int flags) {
  newtGridSetField(grid, col, row, NEWT_GRID_COMPONENT, component, padLeft, padTop, padRight,
                   padBottom, anchor, flags);
  for (const std::unique_ptr<ScrollingText>& text : PendingTexts()) {
    if (text->form != component) continue;
    text->grid = grid;
    const int cell[8] = {col, row, padLeft, padTop, padRight, padBottom, anchor, flags};
    std::copy(std::begin(cell), std::end(cell), text->cell);
  }
}
