/*
 * Moves bytes between the parent and the child's standard streams: one thread per captured pipe
 * copies into a sink, and input is written on the caller's own thread. Both readers watch
 * childEnded_, which changes their reading from waiting for more to taking what is left. The pipes
 * have to be set before Start, which makes threads only for readers that exist by then. Reader
 * failures end in the trace, writer failures in the o_file's stored error.
 */
#include "files/child/communication.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>

#include "core/diag/trace.h"
#include "core/linux/safe_close.h"
#include "files/child/child_errors.h"
#include "files/iface/file_errors.h"
#include "files/process/child_output.h"

namespace ChildProcess {
namespace {

constexpr const char* kSource = "enterprise/common/child_process/communication_posix";

constexpr std::int32_t kTraceLevel = 4;

std::uint32_t ReaderThread(void* argument) {
  static_cast<OutputCommunicationLogic*>(argument)->Communicate();
  return 0;
}

void Join(std::unique_ptr<Common::Thread>& thread) {
  if (thread) thread->Wait();
}

}  // namespace

OutputCommunicationLogic::~OutputCommunicationLogic() {
  if (fd_ >= 0) SafeClose(fd_);
}

void OutputCommunicationLogic::Communicate() {
  Common::ChildOutput output(fd_, [this] { return childEnded_.load(); });
  std::string block;
  bool sink_failed = false;
  while (output.Read(block)) {
    // What is left once the child has ended comes in one piece; the sink still gets blocks.
    for (std::size_t at = 0; !sink_failed && at < block.size(); at += Common::ChildOutput::kBlock) {
      // With blocks of 4096, a last piece of 10000 bytes reaches the sink as 4096, 4096 and 1808.
      const std::size_t size = std::min(Common::ChildOutput::kBlock, block.size() - at);
      std::uint64_t done = 0;
      sink_->Write(block.data() + at, static_cast<std::uint64_t>(size), done);
      if (sink_->Failed()) {
        TraceError(kTraceLevel,
                   MakeCommunicationError(MV_SITE("Communicate"), 0, sink_->TakeLastError()));
        sink_failed = true;  // drain: the child must not block on a full pipe
      }
    }
    block.clear();
  }
  if (output.Error() != 0) {
    TraceError(kTraceLevel, MakeCommunicationError(MV_SITE("Communicate"), output.Error()));
  }
  // The failed sink's error has been traced already, so it is not flushed.
  if (sink_failed) return;
  sink_->Flush();
  const Common::Error flushed = sink_->TakeLastError();
  // A sink that has no flush is no failure.
  if (flushed.Failed() && flushed.Code() != FileError::kNotSupported) {
    TraceError(kTraceLevel, MakeCommunicationError(MV_SITE("Communicate"), 0, flushed));
  }
}

// The flag is set first, or a join could wait on a pipe that a left-over program holds open. The
// threads use raw pointers to the readers, so the readers are freed after both joins.
CommunicationLogic::~CommunicationLogic() {
  ChildEnded();
  Join(stdOutThread_);
  Join(stdErrThread_);
  stdErrThread_.reset();
  stdOutThread_.reset();
  stdErr_.reset();
  stdOut_.reset();
}

void CommunicationLogic::SetStdOut(int fd, std::shared_ptr<o_file> sink) {
  stdOut_ = std::make_unique<OutputCommunicationLogic>(fd, std::move(sink), childEnded_);
}

void CommunicationLogic::SetStdErr(int fd, std::shared_ptr<o_file> sink) {
  stdErr_ = std::make_unique<OutputCommunicationLogic>(fd, std::move(sink), childEnded_);
}

void CommunicationLogic::Start() {
  if (stdOut_) stdOutThread_ = std::make_unique<Common::Thread>(&ReaderThread, stdOut_.get());
  if (stdErr_) stdErrThread_ = std::make_unique<Common::Thread>(&ReaderThread, stdErr_.get());
}

// Both readers share one time budget: with `ms` 1000 and 300 ms spent on standard output, standard
// error gets 700.
bool CommunicationLogic::WaitReaders(std::uint32_t ms) {
  struct timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (Common::Thread* thread : {stdOutThread_.get(), stdErrThread_.get()}) {
    if (thread == nullptr) continue;
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still adds up: from 5.9 s to 7.1 s is 2000 - 800 =
    // 1200 ms.
    const std::int64_t spent =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    const std::uint32_t left = spent >= ms ? 0 : static_cast<std::uint32_t>(ms - spent);
    if (!thread->Wait(left)) return false;
  }
  return true;
}

InputCommunicationLogic::~InputCommunicationLogic() {
  if (fd_ >= 0) SafeClose(fd_);
}

// SIGPIPE is blocked around the write; one that the write raised is taken out of the
// pending set before the mask is restored, so it is never delivered.
void InputCommunicationLogic::Write(const void* buffer, std::uint64_t size, std::uint64_t& done) {
  done = 0;
  if (Failed()) return;
  sigset_t pipe_only, old_mask, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  if (const int rc = pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask); rc != 0) {
    SetLastError(MakeCommunicationError(MV_SITE("Write"), rc));
    return;
  }
  sigemptyset(&pending);
  sigpending(&pending);
  // A SIGPIPE pending before the write is not ours and has to stay pending, so the signal is taken
  // out only when there was none.
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  ssize_t n;
  do {
    n = write(fd_, buffer, static_cast<std::size_t>(size));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    const int error = errno;
    if (error == EPIPE) {
      SetLastError(MakeFileError(FileError::kPipeClosed, MV_SITE("Write")));
      if (!was_pending) {
        const struct timespec no_wait {};
        // The zero time-out makes this return at once when nothing is pending; only an
        // interruption repeats it.
        while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
      }
    } else {
      SetLastError(MakeCommunicationError(MV_SITE("Write"), error));
    }
  } else {
    // May be less than `size` without an error; the caller continues from `done`.
    done = static_cast<std::uint64_t>(n);
  }
  // An error of the write itself is kept over one from restoring the mask.
  if (const int rc = pthread_sigmask(SIG_SETMASK, &old_mask, nullptr); rc != 0 && !Failed()) {
    SetLastError(MakeCommunicationError(MV_SITE("Write"), rc));
  }
}

}  // namespace ChildProcess
