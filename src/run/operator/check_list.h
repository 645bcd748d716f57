// The rows and links of a check list (the component selection): boxes arranged as a tree,
// where checking one box may check another and clearing that one clears the first. The
// operator shows them (run/operator/operator.h); the text screen draws them in its
// check-list dialog.
//
//   CheckListRow row{"Agent for Linux", 0, true, "Backs up the machine."};
//   CheckListLink link{1, 0};   // checking row 1 checks row 0
#pragma once

#include <cstddef>
#include <string>

struct CheckListRow {
  std::string label;  // local multibyte text
  int depth = 0;      // the box is indented by four columns a level
  bool marked = false;
  std::string description;  // shown on request for the row (F1, F12)
};

// Checking row `source` checks row `target`; clearing `target` clears `source`.
struct CheckListLink {
  std::size_t source = 0;
  std::size_t target = 0;
};
