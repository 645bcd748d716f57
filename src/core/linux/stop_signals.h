// The signals that ask a run to stop: SIGINT (Ctrl-C), SIGTERM and SIGHUP. Their handler
// only notes the signal and makes a descriptor readable; the run itself stops at its next
// step: a fixed wait, the start of a command or a screen waiting for a key throws
// Common::RunStopped there, and the entry turns it into the run's failure. A child that is
// running is waited for first, so that what it did is known and recorded.
//
//   Common::CatchStopSignals();             // the entry, once, on the run's thread
//   ...
//   Common::ThrowIfStopSignalled();         // where a step begins or a wait ends
//
// A signal ignored when the program starts (nohup, a job of a shell without job control)
// stays ignored.
#pragma once

#include <string>

namespace Common {

// Thrown on the run's thread when a stop signal arrived. Neither a Common::Error nor a
// std::exception: no handler of a step's failures takes it for one and goes on.
class RunStopped {
 public:
  explicit RunStopped(int signal) : signal_(signal) {}
  int Signal() const { return signal_; }

 private:
  int signal_;
};

// "SIGINT", "SIGTERM", "SIGHUP" or "signal <n>".
std::string StopSignalName(int signal);

// Installs the handlers on the calling thread's behalf (the run's thread); a second call
// does nothing.
void CatchStopSignals();

// Takes `signal` as if it had arrived: for a wait that ignores SIGINT as system(3) does,
// whose child that signal ended.
void NoteStopSignal(int signal);

// The first stop signal that arrived, 0 while none did.
int PendingStopSignal();

// Readable once a stop signal arrived and from then on (for poll and the screen's watch);
// -1 while the signals are not caught.
int StopSignalFd();

// On the run's thread with a stop signal pending: throws RunStopped, unless an exception is
// already on its way out or being handled (the run then ends through that one, and the
// clean-up it does meanwhile may still run its commands).
void ThrowIfStopSignalled();

// Waits up to `milliseconds`, ending early when a stop signal arrives on the run's
// thread; true when one is pending. Other threads just sleep.
bool WaitUnlessStopSignalled(unsigned milliseconds);

// What ended a WaitForStopSignalOr.
enum class WaitEnd { kTimeUp, kStopSignal, kReadable };

// Waits up to `milliseconds` until a stop signal is pending or `fd` (-1: none) is readable,
// on whichever thread calls it: for a wait that something else ends as well (a library's
// retry wait that its client aborts) and that would hold up a run asked to stop from any
// thread. A pending stop signal wins over a readable `fd`.
WaitEnd WaitForStopSignalOr(int fd, unsigned milliseconds);

}  // namespace Common
