// A dialog of check boxes arranged as a tree (the component selection): a text above, the
// boxes in a scrolled list of five rows, "Next >" and "Cancel" below. Boxes may be linked
// so that checking one checks another and clearing that one clears the first; a link acts
// one level deep. F1 and F12 ask the caller about the box that has the focus.
//
//   CheckListDialog dialog{title, text, width, rows, links, showHelp, acceptMarks};
//   std::optional<std::vector<bool>> marks = RunCheckListDialog(dialog);   // none: Cancel
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct CheckListRow {
  std::string label;  // local multibyte text
  int depth = 0;      // the box is indented by four columns a level
  bool marked = false;
};

// Checking row `source` checks row `target`; clearing `target` clears `source`.
struct CheckListLink {
  std::size_t source = 0;
  std::size_t target = 0;
};

struct CheckListDialog {
  std::string title;
  std::string text;
  int width = 0;  // of a box at depth 0, label included (a longer label is cut)
  std::vector<CheckListRow> rows;
  std::vector<CheckListLink> links;
  // F1 or F12 with the focus on a row.
  std::function<void(std::size_t row)> showHelp;
  // "Next >" with these marks; false keeps the dialog open.
  std::function<bool(const std::vector<bool>& marks)> accept;
};

// The marks accepted at "Next >", or none when another button ended the dialog. Screen on
// only.
std::optional<std::vector<bool>> RunCheckListDialog(const CheckListDialog& dialog);
