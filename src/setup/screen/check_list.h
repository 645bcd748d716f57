// The check-list dialog of the text screen (the component selection): a text above, the
// boxes in a list of up to five rows (a longer list scrolls, with a bar), "Next >" and
// "Cancel" below. A link acts one level deep. F1 and F12 ask the caller about the box that
// has the focus.
//
//   CheckListDialog dialog{choice, showHelp, acceptMarks};
//   std::optional<std::vector<bool>> marks = RunCheckListDialog(dialog);   // none: Cancel
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "run/operator/operator.h"

struct CheckListDialog {
  // The title, text, width (of a box at depth 0, label included; a longer label is cut),
  // rows and links.
  const Setup::CheckListChoice& list;
  // F1 or F12 with the focus on a row.
  std::function<void(std::size_t row)> showHelp;
  // "Next >" with these marks; false keeps the dialog open.
  std::function<bool(const std::vector<bool>& marks)> accept;
};

// The marks accepted at "Next >", or none when another button ended the dialog. Screen on
// only.
std::optional<std::vector<bool>> RunCheckListDialog(const CheckListDialog& dialog);
