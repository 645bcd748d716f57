#include "files/process/child_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace Common {
namespace {

// How long a read waits at most before it asks again whether the child has ended: the
// delay with which a reader sees the end of a child that left its pipe held.
constexpr int kEndCheckMs = 100;

}  // namespace

ChildOutput::ChildOutput(const RunningCommand& child)
    : fd_([&child] { return child.OutputFd(); }),
      hasEnded_([&child] { return child.HasEnded(); }) {}

ChildOutput::ChildOutput(int fd, std::function<bool()> hasEnded)
    : fd_([fd] { return fd; }), hasEnded_(std::move(hasEnded)) {}

ChildOutput::Got ChildOutput::ReadOnce(std::string& text, int timeoutMs, std::size_t most) {
  const int fd = fd_();
  if (fd < 0) return Got::kEnd;
  pollfd readable{fd, POLLIN, 0};
  const int ready = poll(&readable, 1, timeoutMs);
  if (ready < 0) {
    if (errno == EINTR) return Got::kInterrupted;
    error_ = errno;
    return Got::kEnd;
  }
  if (ready == 0) return Got::kNothing;
  char block[kBlock * 16];
  const ssize_t n = read(fd, block, std::min(std::max<std::size_t>(most, 1), sizeof block));
  if (n > 0) {
    text.append(block, static_cast<std::size_t>(n));
    return Got::kText;
  }
  if (n == 0) return Got::kEnd;
  if (errno == EINTR) return Got::kInterrupted;
  if (errno == EAGAIN) return Got::kNothing;
  error_ = errno;
  return Got::kEnd;
}

// The child has ended: everything it wrote is in the pipe already.
bool ChildOutput::ReadLeft(std::string& text) {
  ended_ = true;
  const std::size_t start = text.size();
  for (;;) {
    const std::size_t taken = text.size() - start;
    if (taken >= kLeftOverLimit) break;
    // An interrupted poll or read is tried again; an empty pipe is the end.
    const Got got = ReadOnce(text, 0, kLeftOverLimit - taken);
    if (got == Got::kEnd || got == Got::kNothing) break;
  }
  return text.size() > start;
}

bool ChildOutput::Read(std::string& text, int timeoutMs, std::size_t most) {
  if (ended_) return false;
  for (int waited = 0;;) {
    if (hasEnded_()) return ReadLeft(text);
    const int slice =
        timeoutMs == kNoTimeout ? kEndCheckMs : std::min(kEndCheckMs, timeoutMs - waited);
    switch (ReadOnce(text, std::max(slice, 0), most)) {
      case Got::kText:
        return true;
      case Got::kEnd:
        ended_ = true;
        return false;
      case Got::kNothing:
      case Got::kInterrupted:
        break;
    }
    waited += std::max(slice, 0);
    if (timeoutMs != kNoTimeout && waited >= timeoutMs) return true;
  }
}

bool ChildOutput::ReadLine(std::string& line, std::size_t limit) {
  line.clear();
  const std::size_t most = limit > 1 ? limit - 1 : 1;
  for (;;) {
    const std::size_t lf = pending_.find('\n');
    if (lf != std::string::npos || pending_.size() >= most || (ended_ && !pending_.empty())) {
      const std::size_t take = std::min(lf != std::string::npos ? lf + 1 : pending_.size(), most);
      line = pending_.substr(0, take);
      pending_.erase(0, take);
      return true;
    }
    if (ended_) return false;
    Read(pending_);
  }
}

std::string ReadAllOutput(const RunningCommand& child) {
  ChildOutput output(child);
  std::string text;
  while (output.Read(text)) {
  }
  return text;
}

}  // namespace Common
