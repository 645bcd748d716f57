// The check-list dialog drawn with newt: the boxes in an inner form, with its own scroll
// bar when they are more than it shows, the links as check box callbacks.
#include <algorithm>
#include <cwchar>
#include <memory>
#include <optional>
#include <vector>

#include "run/display/local_text.h"
#include "setup/screen/check_list.h"
#include "setup/screen/newt_impl.h"

namespace {

constexpr int kListRows = 5;

// What the callbacks of the boxes share.
struct ListState {
  const CheckListDialog* dialog = nullptr;
  std::vector<newtComponent> boxes;
};

struct BoxContext {
  ListState* state;
  std::size_t row;
};

bool IsMarked(newtComponent box) { return newtCheckboxGetValue(box) == '*'; }

// The links of the changed box; boxes set here call no callback, so links act one level
// deep.
void FollowLinks(newtComponent box, void* data) {
  const BoxContext& context = *static_cast<BoxContext*>(data);
  const bool marked = IsMarked(box);
  for (const CheckListLink& link : context.state->dialog->list.links) {
    if (marked && link.source == context.row) {
      newtCheckboxSetValue(context.state->boxes[link.target], '*');
    } else if (!marked && link.target == context.row) {
      newtCheckboxSetValue(context.state->boxes[link.source], ' ');
    }
  }
}

// The label cut and padded to `width` columns: the highlighted box spans its width, and a
// long title stays inside the list instead of pushing the window off the screen.
std::string FittedLabel(const std::string& label, int width) {
  std::size_t cut = 0;
  std::mbstate_t state{};
  while (cut < label.size()) {
    const std::size_t used = std::mbrlen(label.data() + cut, label.size() - cut, &state);
    if (used == 0 || used > label.size() - cut) break;  // also an invalid or cut-off sequence
    if (TextDisplayWidthOrZero(label.c_str(), cut + used) > width) break;
    cut += used;
  }
  const int shown = TextDisplayWidthOrZero(label.c_str(), cut);
  return label.substr(0, cut) +
         std::string(static_cast<std::size_t>(std::max(width - shown, 0)), ' ');
}

// The boxes in a form of at most five rows; a longer list scrolls with a bar beside it. The
// boxes are as wide as the list asks, or as the window's room allows.
newtComponent MakeList(ListState& state, std::vector<BoxContext>& contexts, newtComponent& bar) {
  const CheckListDialog& dialog = *state.dialog;
  const int count = static_cast<int>(dialog.list.rows.size());
  const int room = WidestTextOfNextWindow() + 2 - (count > kListRows ? 2 : 0);
  const int width = std::min(dialog.list.width, room);
  bar = count > kListRows ? newtVerticalScrollbar(-1, -1, kListRows, NEWT_COLORSET_CHECKBOX,
                                                  NEWT_COLORSET_ACTCHECKBOX)
                          : nullptr;
  newtComponent inner = newtForm(bar, nullptr, 0);
  newtFormSetBackground(inner, NEWT_COLORSET_CHECKBOX);
  newtFormSetHeight(inner, std::clamp(count, 1, kListRows));
  contexts.reserve(dialog.list.rows.size());
  for (std::size_t row = 0; row < dialog.list.rows.size(); ++row) {
    const CheckListRow& item = dialog.list.rows[row];
    const int indent = 4 * item.depth;
    const std::string label = FittedLabel(item.label, width - indent - 4);
    newtComponent box = newtCheckbox(indent, static_cast<int>(row), label.c_str(),
                                     item.marked ? '*' : ' ', nullptr, nullptr);
    contexts.push_back({&state, row});
    newtComponentAddCallback(box, &FollowLinks, &contexts.back());
    newtFormAddComponent(inner, box);
    state.boxes.push_back(box);
  }
  return inner;
}

std::vector<bool> Marks(const ListState& state) {
  std::vector<bool> marks;
  for (newtComponent box : state.boxes) marks.push_back(IsMarked(box));
  return marks;
}

// Runs the form until a button is accepted; none for every button but the first.
std::optional<std::vector<bool>> RunList(const CheckListDialog& dialog, const ListState& state,
                                         newtComponent form, newtComponent inner,
                                         newtComponent next) {
  for (;;) {
    const newtExitStruct exit = DialogScope::Current().Run(form);
    if (exit.reason == newtExitStruct::NEWT_EXIT_HOTKEY) {
      const newtComponent current = newtFormGetCurrent(inner);
      for (std::size_t row = 0; row < state.boxes.size(); ++row) {
        if (state.boxes[row] == current && dialog.showHelp) dialog.showHelp(row);
      }
      continue;
    }
    if (exit.reason != newtExitStruct::NEWT_EXIT_COMPONENT) continue;
    if (exit.u.co != next) return std::nullopt;
    std::vector<bool> marks = Marks(state);
    if (!dialog.accept || dialog.accept(marks)) return marks;
  }
}

}  // namespace

std::optional<std::vector<bool>> RunCheckListDialog(const CheckListDialog& dialog) {
  if (!TextScreenActive) return std::nullopt;
  // The list keeps the arrow keys.
  DialogScope scope(false);
  ListState state;
  state.dialog = &dialog;
  std::vector<BoxContext> contexts;
  const int cols = ScreenCols();
  ScreenComponent* text = MakeScrollableText(dialog.list.text.c_str(), cols - 3, cols / 2);
  newtComponent bar = nullptr;
  newtComponent inner = MakeList(state, contexts, bar);
  newtGrid list = newtCreateGrid(2, 1);
  newtGridSetField(list, 0, 0, NEWT_GRID_COMPONENT, inner, 0, 0, 0, 0, kAnchorLeft, 0);
  if (bar != nullptr) newtGridSetField(list, 1, 0, NEWT_GRID_COMPONENT, bar, 1, 0, 0, 0, 0, 0);
  ScreenComponent* next = nullptr;
  ScreenComponent* cancel = nullptr;
  ScreenGrid* buttons = MakeButtonRow(&next, &cancel, nullptr, nullptr);
  newtGrid grid = newtCreateGrid(1, 3);
  SetComponentCell(grid, 0, 0, Newt(text), 0, 0, 0, 0, kAnchorLeft, 0);
  newtGridSetField(grid, 0, 1, NEWT_GRID_SUBGRID, list, 0, 1, 0, 0, kAnchorLeft, 0);
  newtGridSetField(grid, 0, 2, NEWT_GRID_SUBGRID, Newt(buttons), 0, 1, 0, 0, 0, kGrowWidth);
  const OwnedForm form = NewForm();
  newtFormAddHotKey(form.get(), NEWT_KEY_F1);
  scope.Open(grid, dialog.list.title.c_str(), form.get());
  return RunList(dialog, state, form.get(), inner, Newt(next));
}
