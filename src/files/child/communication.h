// Inside the child-process launcher: the reader threads that copy the child's standard
// output and standard error into their sinks, and the writer of its standard input. The
// readers read as Common::ChildOutput does (files/process/child_output.h): until the pipe
// closes or the child has ended, then what is left without waiting. A program the child
// left running with the pipe open (a daemon it started) so holds up no wait for the child.
//
//   CommunicationLogic capture;
//   capture.SetStdOut(outFd, sink);
//   capture.Start();            // one thread per pipe
//   ...                         // wait for the child
//   capture.ChildEnded();
//   capture.WaitReaders(ms);    // or destroy it
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/threads/thread.h"
#include "files/iface/file.h"

namespace ChildProcess {

// One captured pipe: its read end and the sink that receives the bytes.
class OutputCommunicationLogic {
 public:
  // `childEnded` is set once the child has ended and outlives this reader.
  OutputCommunicationLogic(int fd, std::shared_ptr<o_file> sink,
                           const std::atomic<bool>& childEnded)
      : fd_(fd), sink_(std::move(sink)), childEnded_(childEnded) {}
  OutputCommunicationLogic(const OutputCommunicationLogic&) = delete;
  OutputCommunicationLogic& operator=(const OutputCommunicationLogic&) = delete;
  ~OutputCommunicationLogic();  // closes the descriptor, releases the sink

  // Reads until the pipe's end, or the child's end and then what is left in the pipe, in
  // blocks of at most 4096 bytes while the child runs. After a sink failure the rest is
  // read and dropped, so a child that goes on writing is never left blocked. Failures are
  // traced, never returned.
  void Communicate();

 private:
  int fd_;
  std::shared_ptr<o_file> sink_;
  const std::atomic<bool>& childEnded_;
};

class CommunicationLogic {
 public:
  CommunicationLogic() = default;
  CommunicationLogic(const CommunicationLogic&) = delete;
  CommunicationLogic& operator=(const CommunicationLogic&) = delete;
  // As ChildEnded, then waits for both readers.
  ~CommunicationLogic();

  void SetStdOut(int fd, std::shared_ptr<o_file> sink);
  void SetStdErr(int fd, std::shared_ptr<o_file> sink);
  // One thread per reader, standard output first.
  void Start();
  // The child has been waited for: the readers take what is left in their pipes without
  // waiting and end.
  void ChildEnded() { childEnded_.store(true); }
  // True when every reader has finished within `ms` milliseconds.
  bool WaitReaders(std::uint32_t ms);

 private:
  std::atomic<bool> childEnded_{false};
  std::unique_ptr<OutputCommunicationLogic> stdOut_;
  std::unique_ptr<OutputCommunicationLogic> stdErr_;
  std::unique_ptr<Common::Thread> stdOutThread_;
  std::unique_ptr<Common::Thread> stdErrThread_;
};

// The o_file on the child's standard input. Writing after the child closed its end
// stores 0x40027 and never stops the process with SIGPIPE.
class InputCommunicationLogic final : public o_file {
 public:
  explicit InputCommunicationLogic(int fd) : fd_(fd) {}
  ~InputCommunicationLogic() override;  // closes the pipe: the child sees end of input

  void Write(const void* buffer, std::uint64_t size, std::uint64_t& done) override;

 private:
  int fd_;
};

}  // namespace ChildProcess
