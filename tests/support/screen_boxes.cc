/*
 * Decodes a text capture into a grid of characters, follows the borders of the boxes drawn in it
 * and reports where they break. Boxes and BoxFaults both pass the capture through Rows and then
 * Trace, which starts TraceBox at each top left corner. Trace drops the faults of broken boxes
 * lying inside whole ones; BoxFaults then adds its checks of the size, doubled pieces and stray
 * pieces. Rows and columns count from 0, and a column is one decoded character, not a byte.
 */
#include "support/screen_boxes.h"

#include <set>
#include <sstream>
#include <utility>

namespace test_support {
namespace {

constexpr char32_t kTopLeft = U'\u250c';
constexpr char32_t kTopRight = U'\u2510';
constexpr char32_t kBottomLeft = U'\u2514';
constexpr char32_t kBottomRight = U'\u2518';
constexpr char32_t kSide = U'\u2502';
constexpr char32_t kLine = U'\u2500';
constexpr char32_t kTitleStart = U'\u2524';
constexpr char32_t kTitleEnd = U'\u251c';

// The capture's rows as characters (UTF-8 decoded; a broken sequence counts as one).
std::vector<std::u32string> Rows(const std::string& capture) {
  std::vector<std::u32string> rows;
  std::istringstream lines(capture);
  // getline yields no extra row for a final newline, so 24 lines that each end in one give 24
  // rows.
  for (std::string line; std::getline(lines, line);) {
    std::u32string row;
    for (std::size_t at = 0; at < line.size();) {
      const unsigned char lead = static_cast<unsigned char>(line[at]);
      // The lead byte alone sets the length. For "┌", the bytes e2 94 8c, 0xe2 gives 3 and leaves
      // 0xe2 & 0x0f = 2; the next bytes add six bits each, making 0x94 and then 0x250c.
      const std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
      char32_t code = length == 1 ? lead : lead & (0x7f >> length);
      // The size test keeps a sequence cut off at the end of the row from reading past it.
      for (std::size_t i = 1; i < length && at + i < line.size(); ++i) {
        code = (code << 6) | (static_cast<unsigned char>(line[at + i]) & 0x3f);
      }
      row.push_back(code);
      at += length;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Any cell outside the capture reads as a space, which is no border piece. Callers can therefore
// step past an edge, and their loops end there.
char32_t At(const std::vector<std::u32string>& rows, int row, int col) {
  if (row < 0 || row >= static_cast<int>(rows.size())) return U' ';
  const std::u32string& line = rows[static_cast<std::size_t>(row)];
  return col >= 0 && col < static_cast<int>(line.size()) ? line[static_cast<std::size_t>(col)]
                                                         : U' ';
}

bool IsBorder(char32_t c) {
  return c == kTopLeft || c == kTopRight || c == kBottomLeft || c == kBottomRight || c == kSide ||
         c == kLine || c == kTitleStart || c == kTitleEnd;
}

std::string Where(int row, int col) {
  return "row " + std::to_string(row) + ", column " + std::to_string(col);
}

// The column of the top right corner of the box whose top left corner is at (row, col), or
// -1 when the top border breaks first.
int TopRight(const std::vector<std::u32string>& rows, int row, int col) {
  // The row is indexed unchecked here, so it must exist; Trace passes only rows it is iterating
  // over.
  const int width = static_cast<int>(rows[static_cast<std::size_t>(row)].size());
  bool inTitle = false;
  for (int at = col + 1; at < width; ++at) {
    const char32_t c = At(rows, row, at);
    // Within a title every character is accepted, even a corner, until the closing "├". A title
    // that never closes runs to the end of the row and gives -1.
    if (inTitle) {
      inTitle = c != kTitleEnd;
    } else if (c == kTopRight) {
      return at;
    } else if (c == kTitleStart) {
      inTitle = true;
    } else if (c != kLine) {
      return -1;
    }
  }
  return -1;
}

struct Found {
  std::vector<ScreenBox> boxes;
  std::vector<std::string> faults;
  std::set<std::pair<int, int>> border;     // the cells of the whole boxes' borders
  // Runs parallel to the faults while tracing: TraceBox adds one entry to each for a broken box,
  // so the same index means the same box.
  std::vector<std::pair<int, int>> broken;  // the top left corners of boxes not whole

  // The comparisons are strict, so a cell on a box's own border is not inside it.
  bool InsideABox(int row, int col) const {
    for (const ScreenBox& box : boxes) {
      if (box.top < row && row < box.bottom && box.left < col && col < box.right) return true;
    }
    return false;
  }
};

// The box at (row, col), or the fault that keeps it from being whole.
void TraceBox(const std::vector<std::u32string>& rows, int row, int col, Found& found) {
  const int right = TopRight(rows, row, col);
  if (right < 0) {
    found.faults.push_back("the top border of the box at " + Where(row, col) + " is broken");
    found.broken.push_back({row, col});
    return;
  }
  // Walks down while both sides are present; the first row lacking either must hold both bottom
  // corners. With the top at row 2 and sides in rows 3 and 4, bottom becomes 5.
  int bottom = row + 1;
  while (At(rows, bottom, col) == kSide && At(rows, bottom, right) == kSide) ++bottom;
  if (At(rows, bottom, col) != kBottomLeft || At(rows, bottom, right) != kBottomRight) {
    found.faults.push_back("a side of the box at " + Where(row, col) + " is broken at row " +
                           std::to_string(bottom));
    found.broken.push_back({row, col});
    return;
  }
  // Unlike the top border, the bottom one may hold no title, so anything but "─" between the
  // corners breaks the box.
  for (int at = col + 1; at < right; ++at) {
    if (At(rows, bottom, at) != kLine) {
      found.faults.push_back("the bottom border of the box at " + Where(row, col) +
                             " is broken at column " + std::to_string(at));
      found.broken.push_back({row, col});
      return;
    }
  }
  found.boxes.push_back({row, col, bottom, right});
  // Cells are recorded only once the whole outline has passed, so a broken box leaves none in the
  // set. The corners are inserted twice, which a set ignores.
  for (int at = col; at <= right; ++at) {
    found.border.insert({row, at});
    found.border.insert({bottom, at});
  }
  for (int at = row; at <= bottom; ++at) {
    found.border.insert({at, col});
    found.border.insert({at, right});
  }
}

// The boxes, and the faults of the broken ones that lie inside no whole box.
Found Trace(const std::vector<std::u32string>& rows) {
  Found traced;
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    for (int col = 0; col < static_cast<int>(rows[static_cast<std::size_t>(row)].size()); ++col) {
      if (At(rows, row, col) == kTopLeft) TraceBox(rows, row, col, traced);
    }
  }
  Found found;
  found.boxes = traced.boxes;
  found.border = traced.border;
  // Only a whole box hides a broken one; a broken box around it does not.
  for (std::size_t i = 0; i < traced.broken.size(); ++i) {
    const auto [row, col] = traced.broken[i];
    if (!traced.InsideABox(row, col)) found.faults.push_back(traced.faults[i]);
  }
  return found;
}

}  // namespace

std::vector<ScreenBox> Boxes(const std::string& capture) { return Trace(Rows(capture)).boxes; }

std::vector<std::string> BoxFaults(const std::string& capture, int cols, int rows) {
  const std::vector<std::u32string> lines = Rows(capture);
  Found found = Trace(lines);
  if (static_cast<int>(lines.size()) > rows) {
    found.faults.push_back("the capture has " + std::to_string(lines.size()) + " rows");
  }
  for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
    const std::u32string& line = lines[static_cast<std::size_t>(row)];
    if (static_cast<int>(line.size()) > cols) {
      found.faults.push_back("row " + std::to_string(row) + " is wider than the screen");
    }
    bool strayFound = false;  // one a row is enough to read
    for (int col = 0; col < static_cast<int>(line.size()); ++col) {
      const char32_t c = line[static_cast<std::size_t>(col)];
      if (!IsBorder(c)) continue;
      // "─" and the title marks are exempt, "─" because it repeats along every border. The fault
      // names the left cell of a pair, and "│││" gives two faults. This test also runs inside
      // whole boxes.
      if (c != kLine && c != kTitleStart && c != kTitleEnd && At(lines, row, col + 1) == c) {
        found.faults.push_back("a doubled border at " + Where(row, col));
      }
      // A broken box outside every whole one has no cells in the border set, so its pieces are
      // reported here too, once a row, besides the fault from TraceBox.
      if (!strayFound && found.border.count({row, col}) == 0 && !found.InsideABox(row, col)) {
        found.faults.push_back("a border piece of no whole box at " + Where(row, col));
        strayFound = true;
      }
    }
  }
  return found.faults;
}

std::string Describe(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += fault + "\n";
  return text;
}

::testing::AssertionResult WholeBoxes(const std::string& capture, int cols, int rows) {
  const std::vector<std::string> faults = BoxFaults(capture, cols, rows);
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Describe(faults) << capture;
}

bool HasScrollBar(const std::string& capture) {
  // Both arrows must occur, but anywhere in the capture; their positions are not compared.
  return capture.find("\u2191") != std::string::npos && capture.find("\u2193") != std::string::npos;
}

}  // namespace test_support
