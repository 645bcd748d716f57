// Common::ChildOutput: the one reader of a started command's output (RunningCommand). It
// reads what comes until the output closes or the child has ended: a process the child left
// running (a daemon a package script started, a build's background job) may hold the pipe
// open long after the child itself, and a reader that waited for the pipe to close would
// wait as long as that process lives. Once the child has ended, what is left in the pipe is
// read without waiting, at most kLeftOverLimit bytes, since whoever still holds the pipe may
// write without end.
//
//   std::unique_ptr<Common::RunningCommand> child = runner.Start(line, {});
//   const std::string text = Common::ReadAllOutput(*child);
//   const int rc = child->Wait();
//
//   Common::ChildOutput output(*child);
//   for (std::string line; output.ReadLine(line, 4096);) ...
//
// A child another part of the program waits for is read the same way from its pipe and a
// test of whether it has ended (the child-process launcher's capture threads).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "files/process/command_runner.h"

namespace Common {

class ChildOutput {
 public:
  // A wait without a limit: until output arrives or the output ends.
  static constexpr int kNoTimeout = -1;
  static constexpr std::size_t kBlock = 4096;
  static constexpr std::size_t kLeftOverLimit = std::size_t{1} << 20;

  // The child must outlive this reader and is not waited for by it.
  explicit ChildOutput(const RunningCommand& child);
  // The pipe `fd` of a child waited for elsewhere; it stays the caller's. `hasEnded` says
  // whether the child has ended; it is asked on the reading thread.
  ChildOutput(int fd, std::function<bool()> hasEnded);
  ChildOutput(const ChildOutput&) = delete;
  ChildOutput& operator=(const ChildOutput&) = delete;

  // Appends what arrives within `timeoutMs` (at most `most` bytes; once the child has ended,
  // all that is left) to `text`. True while the output goes on, also after a wait that
  // brought nothing; false at the end when nothing more was appended.
  bool Read(std::string& text, int timeoutMs = kNoTimeout, std::size_t most = kBlock);
  // The next line with its LF, at most `limit` - 1 bytes (a longer line comes in pieces,
  // as fgets gives them); false at the end of the output.
  bool ReadLine(std::string& line, std::size_t limit);
  // Whether the end was reached: the output closed, the child ended, or a read failed.
  bool AtEnd() const { return ended_; }
  // The errno of the failed read that ended the output early, else 0.
  int Error() const { return error_; }

 private:
  enum class Got { kText, kNothing, kInterrupted, kEnd };
  Got ReadOnce(std::string& text, int timeoutMs, std::size_t most);
  bool ReadLeft(std::string& text);

  std::function<int()> fd_;
  std::function<bool()> hasEnded_;
  std::string pending_;  // read ahead by ReadLine
  bool ended_ = false;
  int error_ = 0;
};

// Everything the child writes on its output, read as ChildOutput reads it.
std::string ReadAllOutput(const RunningCommand& child);

}  // namespace Common
