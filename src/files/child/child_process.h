// The one way the program starts an external program and keeps a handle to it: fill a
// CreateParams record, call Create, then wait (with or without a time-out), kill, or
// write to the child's standard input. Captured output goes, through one reader thread
// per pipe, into o_file sinks the caller supplies (typically a Common::MemoryFile).
//
//   auto out = std::shared_ptr<Common::MemoryFile>(Common::MemoryFile::Create());
//   ChildProcess::CreateParams params;
//   params.argv = {u"rpm", u"-qa"};
//   params.stdOut = ChildProcess::MakePipeHandle(out);
//   params.stdIn = ChildProcess::MakeNullHandle();
//   int rc = ChildProcess::Create(params)->WaitFor(60000);   // sinks complete afterwards
//
// A child runs in a process group of its own: a time-out or Kill ends the programs it
// started as well. Start failures are thrown as Common::Error (facility 0x25D); secret
// option values are masked in the "cmdline" parameter of those errors.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/text/common_string.h"
#include "files/iface/file.h"

namespace ChildProcess {

// What one standard handle of the child is connected to (other values are refused).
enum StdHandleMode : std::int32_t {
  Inherit = 0,     // the parent's descriptor
  NullDevice = 1,  // "/dev/null"
  File = 2,        // the named file: read-only for input; created or truncated, 0644, for output
  Pipe = 3,  // input: a pipe the caller writes with TakeStdinWriter; output: captured into sink
};

struct StdHandleSpec {
  StdHandleMode mode = Inherit;
  Common::String fileName;       // for File
  std::shared_ptr<o_file> sink;  // output handles in Pipe mode; shared with the reader thread
};

struct CreateParams {
  std::vector<Common::String> argv;  // the program and its arguments
  Common::String commandLine;        // used when argv is empty
  bool useShell = false;             // run "/bin/bash" "-c" (see Create)
  Common::String workingDirectory;   // empty: the parent's
  // Read by no start on this platform.
  bool otherPlatformFlag = false;
  Common::String otherPlatformText1;
  Common::String otherPlatformText2;
  Common::String otherPlatformText3;
  StdHandleSpec stdIn;
  StdHandleSpec stdOut;
  StdHandleSpec stdErr;
  bool mergeStdErrToStdOut = false;  // standard error duplicates standard output; stdErr ignored
  // Set in the child on top of the environment it inherits.
  std::map<Common::String, Common::String> environment;
  Common::String otherPlatformText4;
};

class Control {
 public:
  Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  // The last reference closes an untaken standard-input pipe, waits for the child without
  // a time-out and ends the output capture.
  virtual ~Control() = default;

  // -1 once the child has been waited for.
  virtual std::int32_t GetPid() = 0;
  // As WaitFor(0).
  virtual std::int32_t Wait() = 0;
  // Waits for the child (0: no time-out; otherwise after `timeoutMs` the child's group
  // gets SIGTERM three times 10 ms apart, then SIGKILL), then ends the capture: the sinks
  // hold all the child wrote on return. A program the child left running that still holds
  // a captured pipe does not hold up the wait: what is in the pipe at the child's end is
  // taken without waiting (at most 1 MiB), and the pipe is closed. Result: the exit status
  // 0-255, the number of the signal that ended the child, or -1.
  virtual std::int32_t WaitFor(std::uint32_t timeoutMs) = 0;
  // SIGKILL to the child's group; does not wait.
  virtual void Kill() = 0;
  // The writer of the child's standard input (Pipe mode), once; null otherwise.
  // Destroying it closes the pipe: the child sees end of input.
  virtual std::unique_ptr<o_file> TakeStdinWriter() = 0;
};

// Starts the child. The argument list: with useShell, "/bin/bash", "-c", then
// commandLine when argv is empty, else argv; without, argv, or else commandLine split by
// the POSIX rules of TokenizeCommandLine. A program name without '/' is searched in the
// PATH the child gets.
std::shared_ptr<Control> Create(const CreateParams& params);

StdHandleSpec MakeNullHandle();
StdHandleSpec MakePipeHandle(std::shared_ptr<o_file> sink);

// Waits for `pid` as WaitFor does (signalling its process group on a time-out); -1 for
// pid -1 or when it cannot be waited for.
std::int32_t WaitChild(std::int32_t pid, std::uint32_t timeoutMs);

}  // namespace ChildProcess
