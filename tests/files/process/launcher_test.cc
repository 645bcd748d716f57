// The Linux process launcher: output capture, exit codes, environment edits, inherited
// descriptors, pipes, process groups, and the popen replacement.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/linux/safe_close.h"
#include "core/linux/stop_signals.h"
#include "files/process/command_runner.h"
#include "files/process/linux_process.h"
#include "files/process/linux_process_impl.h"
#include "support/run_reset.h"
#include "support/temp_dir.h"

namespace {

// Runs real shell commands through the launcher's entry points and checks what comes back:
// captured text, exit codes, descriptors, environment and signals. Tests that need only the text
// go through Capture, which adds the null pointer that ends the edit list; tests of pipes and
// started commands read the output to its end and then wait for the child. Several tests change
// state of the whole process, such as descriptor 2, environment variables, a signal handler or the
// signal mask, and undo that afterwards. The stop tests make a FreshRun before they catch the stop
// signals.
std::string Capture(const std::string& line, const std::vector<const char*>& edits = {},
                    bool clean = false, int* rc = nullptr) {
  std::vector<const char*> list = edits;
  list.push_back(nullptr);
  std::string out;
  const int code = LinuxExRunProcessOutput(out, line.c_str(), clean, list.data());
  if (rc != nullptr) *rc = code;
  return out;
}

TEST(LauncherTest, CapturesStandardOutputOnly) {
  // -2 is neither an exit code nor the launcher's -1, so an rc that was never written shows up.
  int rc = -2;
  EXPECT_EQ(Capture("echo out; echo err >&2", {}, false, &rc), "out\n");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Capture("{ echo out; echo err >&2; } 2>&1"), "out\nerr\n");
}

TEST(LauncherTest, CapturesLargeOutputCompletely) {
  // A million bytes are far more than a pipe holds, so the capture has to read while the command
  // runs; waiting first would block both sides. The letters let the second check find a stray byte
  // anywhere.
  const std::string out = Capture("head -c 1000000 /dev/zero | tr '\\0' a");
  EXPECT_EQ(out.size(), 1000000u);
  EXPECT_EQ(out.find_first_not_of('a'), std::string::npos);
}

// The empty body is enough: the default action of SIGUSR1 would end the process, and an ignored
// signal would not interrupt a read.
void NoteSignal(int) {}

TEST(LauncherTest, ASignalDuringTheCaptureDoesNotCutTheOutputShort) {
  struct sigaction action {};
  action.sa_handler = NoteSignal;  // no SA_RESTART: a blocked read returns EINTR
  struct sigaction old {};
  sigaction(SIGUSR1, &action, &old);
  const pthread_t reader = pthread_self();
  // The signals come at about 40, 80, 120, 160 and 200 ms, inside the command's pause of 400 ms,
  // while the capture waits for the second line. pthread_kill aims at the reading thread; a signal
  // sent to the process could land on this helper thread instead.
  std::thread signaller([reader] {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      pthread_kill(reader, SIGUSR1);
    }
  });
  int rc = -2;
  const std::string out = Capture("echo first; sleep 0.4; echo second", {}, false, &rc);
  // The join comes before the old action is restored, because a late SIGUSR1 under the default
  // action would end the test process.
  signaller.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(out, "first\nsecond\n");
  EXPECT_EQ(rc, 0);
}

TEST(LauncherTest, ExitCodes) {
  struct Case {
    const char* line;
    int code;
  };
  // 127 is the shell's own code for a command it can't find. A death by signal gives -1, not the
  // shell's 128 plus the number, and exit code 255 has to stay distinct from it.
  const Case cases[] = {
      {"true", 0},        {"exit 3", 3},
      {"exit 255", 255},  {"mv-no-such-command-here", 127},
      {"kill -9 $$", -1}, {"kill -TERM $$", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(LinuxExRunProcess(c.line, false, nullptr), c.code);
    std::string out;
    EXPECT_EQ(LinuxExRunProcessOutput(out, c.line, false, nullptr), c.code);
  }
}

TEST(LauncherTest, RefusedStarts) {
  EXPECT_EQ(LinuxExRunProcess("", false, nullptr), -1);
  EXPECT_EQ(LinuxExRunProcess(nullptr, false, nullptr), -1);
  // The calls that succeed in the other tests pass 0 for in and 1 for out. With 1 for in the start
  // is refused, and both variables keep their values, so the caller gets no descriptors to close.
  int in = 1, out = 1;
  EXPECT_EQ(LinuxExCreateProcess("cat", false, &in, &out, nullptr), -1);
  EXPECT_EQ(in, 1);
  EXPECT_EQ(out, 1);
  // To waitpid, -1 means any child; here the result of a refused start must simply give -1 again.
  EXPECT_EQ(WaitProcess(-1), -1);
}

TEST(LauncherTest, OnlyTheStandardDescriptorsReachTheChild) {
  // One descriptor with close-on-exec and one without: the child sees neither.
  const int plain = dup2(open("/dev/null", O_RDONLY), 40);
  const int cloexec = dup2(open("/dev/null", O_RDONLY), 41);
  // dup2 clears close-on-exec on the copy it makes, so the flag has to be set after the
  // duplication.
  fcntl(cloexec, F_SETFD, FD_CLOEXEC);
  // $$ stays the shell's own process id even inside a substitution, so the shell's descriptors are
  // examined and not those of seq or readlink. The range 3 to 200 covers both 40 and 41.
  const std::string out = Capture(
      "for n in $(seq 3 200); do [ -e /proc/$$/fd/$n ] && echo open $n; done;"
      "readlink /proc/$$/fd/0 /proc/$$/fd/2");
  EXPECT_EQ(out, "/dev/null\n/dev/null\n");
  SafeClose(plain);
  SafeClose(cloexec);
}

TEST(LauncherTest, PipesToStandardInputAndOutput) {
  // 0 and 1 ask for pipes; the call replaces them with the parent's ends, which is why both must
  // differ afterwards.
  int in = 0, out = 1;
  const int pid =
      LinuxExCreateProcess("tr a-z A-Z; readlink /proc/$$/fd/2", false, &in, &out, nullptr);
  ASSERT_GT(pid, 0);
  ASSERT_NE(in, 0);
  ASSERT_NE(out, 1);
  ASSERT_EQ(write(in, "hello\n", 6), 6);
  // tr reads until its input ends. With this end left open it would never finish, and the read
  // loop below would wait forever.
  SafeClose(in);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  SafeClose(out);
  EXPECT_EQ(WaitPid(pid), 0);
  EXPECT_EQ(got, "HELLO\n/dev/null\n");
}

TEST(LauncherTest, AStartedCommandKeepsStandardErrorOnlyWhenAsked) {
  std::FILE* capture = std::tmpfile();
  ASSERT_NE(capture, nullptr);
  const int saved = dup(2);
  ASSERT_GE(saved, 0);
  std::string outputs;
  // Both rounds write to the same temporary file through descriptor 2. The final count of 9 bytes,
  // the length of "err-kept\n", therefore also proves that the first round left nothing there.
  for (const bool keep : {false, true}) {
    Common::CommandOptions options;
    options.keepStandardError = keep;
    ASSERT_GE(dup2(fileno(capture), 2), 0);
    std::unique_ptr<Common::RunningCommand> running = Common::CommandRunner::Current().Start(
        std::string("echo err-") + (keep ? "kept" : "dropped") + " >&2; echo out", options);
    char buf[64];
    for (ssize_t n; running && (n = read(running->OutputFd(), buf, sizeof buf)) > 0;) {
      outputs.append(buf, static_cast<size_t>(n));
    }
    // A failed start gives -2 here instead of leaving the test at once, so that descriptor 2 is
    // restored in either case before anything is reported.
    const int status = running ? running->Wait() : -2;
    dup2(saved, 2);
    EXPECT_EQ(status, 0);
  }
  SafeClose(saved);
  EXPECT_EQ(outputs, "out\nout\n");
  std::rewind(capture);
  char text[64] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text - 1, capture), 9u);
  EXPECT_STREQ(text, "err-kept\n");
  std::fclose(capture);
}

TEST(LauncherTest, AStartedCommandTellsTheSignalThatEndedIt) {
  struct Case {
    const char* command;
    int status;
    // Both signal deaths have the status -1, so only the signal number tells SIGKILL (9) from
    // SIGTERM (15). A normal exit leaves the number at 0.
    int signal;
  } const cases[] = {{"exit 3", 3, 0}, {"kill -9 $$", -1, 9}, {"kill -TERM $$", -1, 15}};
  for (const Case& c : cases) {
    std::unique_ptr<Common::RunningCommand> running =
        Common::CommandRunner::Current().Start(c.command, {});
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->TerminatingSignal(), 0) << "nothing is known before the wait";
    EXPECT_EQ(running->Wait(), c.status) << c.command;
    EXPECT_EQ(running->TerminatingSignal(), c.signal) << c.command;
  }
}

TEST(LauncherTest, PipesWorkWhenTheParentRunsWithClosedStandardDescriptors) {
  // With 0 and 1 closed, pipe() hands out 0 and 1; the child's dup2 onto its standard
  // descriptors must not land on the other pipe's end. Checked in a forked probe whose
  // exit status carries the verdict.
  const pid_t probe = fork();
  ASSERT_GE(probe, 0);
  if (probe == 0) {
    close(0);
    close(1);
    int in = 0, out = 1;
    const int pid = LinuxExCreateProcess("tr a-z A-Z", false, &in, &out, nullptr);
    // The parent's pipe ends must lie above the standard descriptors even though 0 and 1 were
    // free. Exit codes 2, 3 and 4 tell which step failed; _exit skips the cleanup and buffered
    // output that the probe inherited from the test process.
    if (pid <= 0 || in <= 2 || out <= 2) _exit(2);
    if (write(in, "abc\n", 4) != 4) _exit(3);
    SafeClose(in);
    std::string got;
    char buf[64];
    for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    _exit(got == "ABC\n" && WaitPid(pid) == 0 ? 0 : 4);
  }
  EXPECT_EQ(WaitPid(probe), 0);
}

TEST(LauncherTest, EnvironmentEditsAsTheChildSeesThem) {
  setenv("MV_T_KEEP", "k", 1);
  setenv("MV_T_GONE", "g", 1);
  setenv("LD_PRELOAD", "", 1);
  setenv("TOLVANE_ERROR_REPORT_FILE", "/tmp/report", 1);
  struct Case {
    std::vector<const char*> edits;
    bool clean;
    const char* expected;
  };
  // ${NAME-unset} prints "unset" only when the variable doesn't exist; one that exists but is
  // empty prints nothing.
  const char* line =
      "printf '%s|%s|%s|%s|%s|%s' \"$MV_T_KEEP\" \"${MV_T_GONE-unset}\" \"${MV_T_NEW-unset}\" "
      "\"${LD_LIBRARY_PATH-unset}\" \"${LD_PRELOAD-unset}\" \"${TOLVANE_ERROR_REPORT_FILE-unset}\"";
  // A name with = sets a variable and a bare name removes it; of two edits for one name the later
  // wins, so MV_T_KEEP=1 and then =2 gives 2. Clean drops the inherited LD_PRELOAD, yet an
  // explicit LD_LIBRARY_PATH=/x still arrives. Edits without a name change nothing. The last field
  // is unset in each row, even where an edit sets that variable.
  const Case cases[] = {
      {{}, false, "k|g|unset|unset||unset"},
      {{}, true, "k|g|unset|unset|unset|unset"},
      {{"MV_T_KEEP=1", "MV_T_KEEP=2"}, false, "2|g|unset|unset||unset"},
      {{"MV_T_GONE", "MV_T_NEW=n"}, false, "k|unset|n|unset||unset"},
      {{"LD_LIBRARY_PATH=/x"}, true, "k|g|unset|/x|unset|unset"},
      {{"MV_T_NEW", "", "=odd"}, false, "k|g|unset|unset||unset"},
      {{"TOLVANE_ERROR_REPORT_FILE=/tmp/other"}, false, "k|g|unset|unset||unset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Capture(line, c.edits, c.clean), c.expected);
  }
  unsetenv("MV_T_KEEP");
  unsetenv("MV_T_GONE");
  unsetenv("LD_PRELOAD");
  unsetenv("TOLVANE_ERROR_REPORT_FILE");
}

TEST(LauncherTest, EditsReplaceTheirNamesEarlierEditInPlace) {
  LinuxEx::LinuxExProcess p("true");
  for (const char* e :
       {"LD_LIBRARY_PATH", "LD_PRELOAD", "A=1", "B", "LD_LIBRARY_PATH=/x", "A=2", "A"}) {
    p.AddEnvironmentEdit(e);
  }
  // A later edit takes the slot of the earlier one: A=1 becomes A=2 and then the removal A, still
  // in third place ahead of B. Nothing is started here; only the list is examined.
  EXPECT_EQ(p.Edits(), (std::vector<std::string>{"LD_LIBRARY_PATH=/x", "LD_PRELOAD", "A", "B"}));
}

TEST(LauncherTest, ChildEnvironmentKeepsThePlaceOfAnEditedVariable) {
  struct Case {
    std::vector<const char*> inherited;
    std::vector<std::string> edits;
    std::vector<std::string> expected;
  };
  // A changed variable keeps its position, a new one goes to the end, and an inherited entry
  // without = is dropped. Names are compared whole, so an edit of A leaves AB=1 alone. Of two
  // inherited entries with the same name only the first is replaced.
  const Case cases[] = {
      {{"X=0", "A=old", "Y=1"}, {"A=new"}, {"X=0", "A=new", "Y=1"}},
      {{"X=0"}, {"A=new"}, {"X=0", "A=new"}},
      {{"X=0", "A=old", "NOEQUALS"}, {"A"}, {"X=0"}},
      {{"X=0"}, {"A", "", "=v", "B=1"}, {"X=0", "B=1"}},
      {{"AB=1", "A=2"}, {"A=3"}, {"AB=1", "A=3"}},
      {{"A=1", "A=2"}, {"A=3"}, {"A=3", "A=2"}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> env = c.inherited;
    env.push_back(nullptr);
    EXPECT_EQ(LinuxEx::BuildChildEnvironment(env.data(), c.edits), c.expected);
  }
}

TEST(LauncherTest, AllSignalsAreUnblockedInTheChild) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  // A blocked signal stays blocked across fork and exec unless the launcher clears the mask.
  // SIGUSR1 is signal 10 on common Linux platforms and would then show as 0200 at the end of
  // SigBlk.
  pthread_sigmask(SIG_BLOCK, &block, &old);
  const std::string out = Capture("grep SigBlk /proc/$$/status");
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_EQ(out, "SigBlk:\t0000000000000000\n");
}

TEST(POpenTest, ReadsTheChildsOutputAndReturnsItsExitCode) {
  std::FILE* stream = POpen("echo popen; exit 4", "r", nullptr);
  ASSERT_NE(stream, nullptr);
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
  EXPECT_STREQ(line, "popen\n");
  // The result is the plain exit code 4, not the wait status that pclose gives, which would be 4 *
  // 256 = 1024.
  EXPECT_EQ(PClose(stream), 4);
}

TEST(POpenTest, PCloseRefusesAStreamItDidNotMake) {
  std::FILE* stream = std::fopen("/dev/null", "r");
  ASSERT_NE(stream, nullptr);
  // The refusal must leave the stream open: the fclose below would otherwise close it a second
  // time, which is undefined.
  EXPECT_EQ(PClose(stream), -1);
  EXPECT_EQ(std::fclose(stream), 0);  // still open
}

}  // namespace

namespace {

// Everything the command writes until no process holds its output open any more.
std::string ReadToEnd(int fd) {
  std::string text;
  char block[256];
  for (ssize_t n; (n = read(fd, block, sizeof block)) != 0;) {
    if (n > 0) text.append(block, static_cast<std::size_t>(n));
    // An interrupted read is tried again; any other error ends the loop, which would otherwise
    // spin because such a read never returns 0.
    if (n < 0 && errno != EINTR) break;
  }
  return text;
}

// waitpid with WNOHANG returns 0 only for a child that is still running. If the child has ended,
// this call reaps it and a later Wait can't get its exit code, so use it where the child is
// expected to be alive.
bool StillRunning(int pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == 0;
}

}  // namespace

// A signal to a command started in a group of its own reaches it and what it started (the
// pipe closes only when both are gone), and nothing outside: a process of the caller's
// group keeps running.
TEST(LauncherTest, ASignalToANewProcessGroupStaysInsideIt) {
  Common::CommandRunner& runner = Common::CommandRunner::Current();
  // exec turns the shell itself into sleep, so the later signal ends the sleep directly and leaves
  // no process behind.
  std::unique_ptr<Common::RunningCommand> bystander = runner.Start("exec sleep 30", {});
  ASSERT_TRUE(bystander);
  Common::CommandOptions grouped;
  grouped.newProcessGroup = true;
  std::unique_ptr<Common::RunningCommand> leader =
      runner.Start("echo started; sleep 30 & sleep 30", grouped);
  ASSERT_TRUE(leader);
  EXPECT_EQ(getpgid(leader->Pid()), leader->Pid());
  EXPECT_EQ(getpgid(bystander->Pid()), getpgrp());
  char first[8] = {};
  ASSERT_EQ(read(leader->OutputFd(), first, 8), 8);  // "started\n": both sleeps are running
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(leader->Signal(SIGKILL));
  // End of file comes only when the background sleep is gone too, as it inherited the output. Had
  // the signal reached just the shell, this read would last about 30 seconds and miss the limit of
  // 10.
  EXPECT_EQ(ReadToEnd(leader->OutputFd()), "");
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  EXPECT_EQ(leader->Wait(), -1) << "ended by the signal";
  EXPECT_FALSE(leader->Signal(SIGKILL)) << "a command waited for is not signalled again";
  EXPECT_TRUE(StillRunning(bystander->Pid()));
  ASSERT_TRUE(bystander->Signal(SIGKILL));
  EXPECT_EQ(bystander->Wait(), -1);
}

// Without the option the child stays in the caller's group and only the child is signalled.
TEST(LauncherTest, WithoutTheOptionOnlyTheChildIsSignalled) {
  std::unique_ptr<Common::RunningCommand> command =
      Common::CommandRunner::Current().Start("exec sleep 30", {});
  ASSERT_TRUE(command);
  EXPECT_EQ(getpgid(command->Pid()), getpgrp());
  ASSERT_TRUE(command->Signal(SIGTERM));
  EXPECT_EQ(command->Wait(), -1);
}

// A child that has ended is seen to have ended while a process it left behind still holds
// its output open; seeing it takes nothing from Wait, which still returns the exit code.
TEST(LauncherTest, AnEndedChildIsSeenWhileAProcessItLeftHoldsTheOutput) {
  // The background sleep inherits the output and holds it for 60 seconds; echo $! passes its
  // process id to the test. The shell then pauses for 2 seconds, which leaves time to see it still
  // running.
  std::unique_ptr<Common::RunningCommand> command =
      Common::CommandRunner::Current().Start("sleep 60 & echo $!; sleep 2; exit 3", {});
  ASSERT_TRUE(command);
  std::string line;
  // Reading single bytes stops right after the line. Reading to the end would wait for the process
  // left behind.
  for (char c = 0; c != '\n' && read(command->OutputFd(), &c, 1) == 1;) line += c;
  const pid_t left = static_cast<pid_t>(std::atol(line.c_str()));
  // atol gives 0 for text that is no number, and kill with 0 would signal the test's own process
  // group.
  ASSERT_GT(left, 1);
  EXPECT_FALSE(command->HasEnded()) << "still in its pause";
  // The limit of 30 seconds is shorter than the 60 of the process left behind, so the output is
  // still held open whenever the wait succeeds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!command->HasEnded() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(command->HasEnded());
  // Signal 0 delivers nothing and only asks whether the process exists.
  EXPECT_EQ(kill(left, 0), 0) << "the process it left still holds the output";
  EXPECT_EQ(command->Wait(), 3);
  EXPECT_TRUE(command->HasEnded());
  kill(left, SIGKILL);
}

// A run asked to stop starts no new command, but a command already started is waited for
// to its end: what it did is known when the run stops.
TEST(LauncherStop, ARunAskedToStopStartsNothingButWaitsForItsChild) {
  test_support::FreshRun run;
  test_support::TempDir dir;
  Common::CatchStopSignals();
  Common::CommandRunner& runner = Common::CommandRunner::Current();
  std::unique_ptr<Common::RunningCommand> running =
      runner.Start("sleep 0.3; echo finished", Common::CommandOptions{});
  ASSERT_NE(running, nullptr);
  // The signal is raised while the command is still in its 0.3 second pause, and the stop handling
  // caught it beforehand, so it doesn't end the test process.
  raise(SIGTERM);
  std::string out;
  char block[64];
  for (ssize_t n; (n = read(running->OutputFd(), block, sizeof block)) != 0;) {
    if (n > 0) out.append(block, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(running->Wait(), 0);
  EXPECT_EQ(out, "finished\n");
  const std::string marker = dir.File("started");
  // Each way to start a command has to throw: Run without and with an output string, Start, and
  // System. Had one started its command before throwing, the marker file could appear, which the
  // last check looks for.
  for (const auto& start :
       std::vector<std::function<void()>>{[&] { runner.Run("touch " + marker, {}, nullptr); },
                                          [&] { runner.Run("touch " + marker, {}, &out); },
                                          [&] { runner.Start("touch " + marker, {}); },
                                          [&] { runner.System("touch " + marker); }}) {
    EXPECT_THROW(start(), Common::RunStopped);
  }
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

// system(3) ignores Ctrl-C while its command runs; a command that Ctrl-C ended passes the
// request on to the run.
TEST(LauncherStop, ACommandOfSystemEndedByCtrlCStopsTheRun) {
  test_support::FreshRun run;
  Common::CatchStopSignals();
  // The shell sends SIGINT to itself alone, so the test process receives no signal. The pending
  // stop can come only from the command's status, which System returns undecoded, as system(3)
  // does.
  const int status = Common::CommandRunner::Current().System("kill -INT $$");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(Common::PendingStopSignal(), SIGINT);
}
