// The file routines kept beside the trace log: the captured-output and filtered
// whole-stream readers and the descriptor swap.
#include <unistd.h>

#include <algorithm>
#include <string>

#include "core/linux/safe_close.h"
#include "run/log/trace_log.h"

namespace {

// Moves the end of `head` after its last line end, and the start of `tail` after its first,
// into what is left out.
void CutToWholeLines(CapturedOutput& output) {
  // Example: head "ab\ncd" keeps "ab\n" and adds 2 to leftOut; tail "ef\ngh" keeps "gh" and adds
  // 3. A part without a line feed stays whole.
  const std::size_t headEnd = output.head.rfind('\n');
  if (headEnd != std::string::npos) {
    output.leftOut += output.head.size() - (headEnd + 1);
    output.head.resize(headEnd + 1);
  }
  const std::size_t tailStart = output.tail.find('\n');
  if (tailStart != std::string::npos) {
    output.leftOut += tailStart + 1;
    output.tail.erase(0, tailStart + 1);
  }
}

// The kept lines of `text`, as ReadFileFiltered gives them, appended to `out`.
void AppendFiltered(const std::string& text, LineFilter filter, std::string& out) {
  // The filter sees each line with its indentation and line end, and true drops it. Kept lines
  // lose leading blanks and gain a second line feed: "  a\n" becomes "a\n\n".
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    start = end;
    if (filter != nullptr && filter(line.c_str())) continue;
    // npos means an unterminated last line of blanks only; starting at its size appends nothing,
    // where npos itself would throw.
    out.append(line, line.find_first_not_of(" \t") == std::string::npos
                         ? line.size()
                         : line.find_first_not_of(" \t"));
    out += '\n';
  }
}

}  // namespace

// Reads the stream from its start in pieces, holding only the beginning and the latest bytes in
// memory, however long the output is.
CapturedOutput ReadCapturedOutput(std::FILE* stream) {
  CapturedOutput output;
  if (stream == nullptr) return output;
  std::fflush(stream);
  std::rewind(stream);
  unsigned long long total = 0;
  char piece[16384];
  std::size_t count;
  while ((count = std::fread(piece, 1, sizeof piece, stream)) > 0) {
    total += count;
    // The head never exceeds its limit, so the subtraction cannot wrap; once it is full, toHead is
    // 0 and everything goes to the tail.
    const std::size_t toHead = std::min(count, kCapturedHeadBytes - output.head.size());
    output.head.append(piece, toHead);
    output.tail.append(piece + toHead, count - toHead);
    // Trimming waits until the tail passes twice its limit, so the kept bytes are not moved for
    // every piece read.
    if (output.tail.size() > 2 * kCapturedTailBytes) {
      output.tail.erase(0, output.tail.size() - kCapturedTailBytes);
    }
  }
  if (output.tail.size() > kCapturedTailBytes) {
    output.tail.erase(0, output.tail.size() - kCapturedTailBytes);
  }
  output.leftOut = total - output.head.size() - output.tail.size();
  // Without a gap the tail directly continues the head. Joining them before CutToWholeLines keeps
  // the line that spans the two.
  if (output.leftOut == 0) {
    output.head += output.tail;
    output.tail.clear();
    return output;
  }
  CutToWholeLines(output);
  return output;
}

std::string LeftOutLine(unsigned long long bytes) {
  return "[... " + std::to_string(bytes) + " bytes of the output left out ...]\n";
}

std::string ReadFileFiltered(std::FILE* stream, LineFilter filter) {
  std::string text;
  if (stream == nullptr) return text;
  const CapturedOutput output = ReadCapturedOutput(stream);
  AppendFiltered(output.head, filter, text);
  if (output.leftOut == 0) return text;
  // The extra line feed matches the blank line that AppendFiltered puts after each kept line.
  text += LeftOutLine(output.leftOut) + "\n";
  AppendFiltered(output.tail, filter, text);
  return text;
}

void SwapFds(int a, int b) {
  // The copy keeps the file of `a` open while dup2 points `a` elsewhere. If dup fails, neither
  // descriptor has changed.
  const int copy = dup(a);
  if (copy < 0) return;
  dup2(b, a);
  dup2(copy, b);
  SafeClose(copy);
}
