// What a capture of the text screen (TmuxScreen::Capture) shows of its windows and buttons:
// every box drawn once, whole and inside the screen. A box is a top border from "┌" to "┐"
// ("─", or a title between "┤" and "├"), sides of "│" down to "└" and "┘", and a bottom
// border of "─". A fault is a doubled corner or side ("┌┌", "││"), a box whose border is
// broken (another window drew over it, or it was cut at the screen's edge), a border piece
// that belongs to no whole box, or a row wider than the screen. Inside a whole box, pieces
// of boxes are no fault: they are a window's own buttons, in part below a window over it.
//
//   EXPECT_TRUE(test_support::WholeBoxes(screen.Capture(), 80, 24));
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support {

// A box of the capture: the rows and columns of its corners (columns counted in characters).
struct ScreenBox {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// One line per fault, naming its row and column; none for a clean capture.
std::vector<std::string> BoxFaults(const std::string& capture, int cols, int rows);
// The whole boxes of the capture, in the order of their top left corners.
std::vector<ScreenBox> Boxes(const std::string& capture);
// The faults as lines, for a failure message.
std::string Describe(const std::vector<std::string>& faults);
// No fault, or the faults and the capture: EXPECT_TRUE(WholeBoxes(capture, 80, 24)).
::testing::AssertionResult WholeBoxes(const std::string& capture, int cols, int rows);
// Whether the capture shows a scroll bar (the arrows at its ends).
bool HasScrollBar(const std::string& capture);

}  // namespace test_support
