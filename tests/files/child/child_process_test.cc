// Starting children: argument lists, exit statuses and signals, time-outs that reach the
// child's whole group, waits that a program the child left running does not hold up,
// environment, working directory and PATH search, and no leaked descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include "child_test_util.h"
#include "support/left_running.h"
#include "support/temp_dir.h"

namespace {

using ChildProcess::CreateParams;

std::int64_t NowMs() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

TEST(ChildProcessTest, ShellCommandWithBothPipes) {
  CreateParams p;
  p.argv = Args({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
  const Captured c = RunCaptured(p);
  EXPECT_EQ(c.rc, 3);
  EXPECT_EQ(c.out, "out\n");
  EXPECT_EQ(c.err, "err\n");
}

struct ArgCase {
  const char* name;
  bool useShell;
  std::vector<Common::String> argv;
  const char16_t* commandLine;
  const char* out;
};

class ArgumentListTest : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentListTest, ChildSeesTheArguments) {
  CreateParams p;
  p.useShell = GetParam().useShell;
  p.argv = GetParam().argv;
  p.commandLine = GetParam().commandLine;
  const Captured c = RunCaptured(p);
  EXPECT_EQ(c.rc, 0) << c.err;
  EXPECT_EQ(c.out, GetParam().out);
}

const ArgCase kArgCases[] = {
    {"shell_command_line", true, {}, u"printf '%s|' \"$0\" two words", "/bin/bash|two|words|"},
    {"shell_argv_gives_positional_parameters", true,
     Args({"printf '%s|' \"$0\" \"$@\"", "zero", "one two"}), u"ignored", "zero|one two|"},
    {"argv_unchanged", false, Args({"/usr/bin/printf", "%s|", "a b", "'c'"}), u"", "a b|'c'|"},
    {"command_line_split_posix",
     false,
     {},
     u"printf '%s|' 'a b' \"c\\\"d\" e\\ f",
     "a b|c\"d|e f|"},
};

INSTANTIATE_TEST_SUITE_P(Lists, ArgumentListTest, ::testing::ValuesIn(kArgCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcessTest, ExitStatusesSignalsAndRepeatedWaits) {
  struct Case {
    const char* script;
    std::int32_t rc;
  } const cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -SEGV $$", 11}};
  for (const Case& c : cases) {
    CreateParams p;
    p.argv = Args({"/bin/sh", "-c", c.script});
    auto child = ChildProcess::Create(p);
    EXPECT_GT(child->GetPid(), 0);
    EXPECT_EQ(child->Wait(), c.rc) << c.script;
    EXPECT_EQ(child->GetPid(), -1);
    EXPECT_EQ(child->Wait(), -1);
    child->Kill();  // nothing to kill any more
  }
  CreateParams p;
  p.argv = Args({"/bin/sleep", "30"});
  auto child = ChildProcess::Create(p);
  child->Kill();
  EXPECT_EQ(child->Wait(), 9);
  EXPECT_EQ(ChildProcess::WaitChild(-1, 0), -1);
}

// The child ignores SIGTERM and so does the program it started (the ignored disposition is
// inherited); both hold the output pipe. The time-out ends the whole group.
TEST(ChildProcessTest, TimeOutKillsAChildIgnoringTermAndItsGrandchild) {
  CreateParams p;
  p.argv = Args({"/bin/sh", "-c", "trap '' TERM; /bin/sleep 30 & echo $!; wait; wait; sleep 30"});
  auto out = NewSink();
  p.stdOut = ChildProcess::MakePipeHandle(out);
  const std::int64_t start = NowMs();
  auto child = ChildProcess::Create(p);
  EXPECT_EQ(child->WaitFor(200), 9);
  const std::int64_t took = NowMs() - start;
  EXPECT_GE(took, 200);
  EXPECT_LT(took, 5000);
  const pid_t grandchild = static_cast<pid_t>(std::stol(Text(*out)));
  for (int i = 0; i < 100 && !ProcessEnded(grandchild); ++i) usleep(10000);
  EXPECT_TRUE(ProcessEnded(grandchild));
}

// A program left running by a child that exited holds the pipe: with a time-out the wait
// still ends, with the output written so far.
TEST(ChildProcessTest, TimeOutAlsoEndsAProgramLeftHoldingThePipe) {
  CreateParams p;
  p.argv = Args({"/bin/sh", "-c", "/bin/sleep 30 & echo started"});
  const std::int64_t start = NowMs();
  const Captured c = RunCaptured(p, 300);
  EXPECT_EQ(c.rc, 0);
  EXPECT_EQ(c.out, "started\n");
  EXPECT_LT(NowMs() - start, 5000);
}

// Without a time-out too: the wait ends with the child, with what it wrote on both pipes,
// although the program it left running holds them for a minute.
TEST(ChildProcessTest, AProgramLeftHoldingThePipesDoesNotHoldAWaitWithoutTimeOut) {
  test_support::LeftRunning left;
  CreateParams p;
  p.argv = Args({"/bin/sh", "-c", ("echo warned >&2; " + left.Command("started\n", 4)).c_str()});
  Captured c;
  EXPECT_LT(test_support::LeftRunning::Timed([&] { c = RunCaptured(p); }),
            test_support::LeftRunning::kPromptly);
  EXPECT_EQ(c.rc, 4);
  EXPECT_EQ(c.out, "started\n");
  EXPECT_EQ(c.err, "warned\n");
}

TEST(ChildProcessTest, WaitForZeroBlocksLikeWait) {
  CreateParams p;
  p.argv = Args({"/bin/sh", "-c", "sleep 0.2; exit 4"});
  const std::int64_t start = NowMs();
  EXPECT_EQ(ChildProcess::Create(p)->WaitFor(0), 4);
  EXPECT_GE(NowMs() - start, 200);
}

TEST(ChildProcessTest, EnvironmentWorkingDirectoryAndPathSearch) {
  test_support::TempDir temp;
  test_support::WriteFileText(temp.File("mvtool"),
                              "#!/bin/sh\necho \"tool $MV_CHILD_VAR $(pwd)\"\n");
  test_support::WriteFileText(temp.File("noshebang"), "echo plain script\n");
  ASSERT_EQ(chmod(temp.File("mvtool").c_str(), 0755), 0);
  ASSERT_EQ(chmod(temp.File("noshebang").c_str(), 0755), 0);
  CreateParams p;
  p.argv = Args({"mvtool"});
  p.environment[u"PATH"] = Common::ConvertFromUtf8(temp.path() + ":/usr/bin:/bin");
  p.environment[u"MV_CHILD_VAR"] = u"value";
  p.workingDirectory = u"/";
  Captured c = RunCaptured(p);
  EXPECT_EQ(c.rc, 0) << c.err;
  EXPECT_EQ(c.out, "tool value /\n");
  p.argv = Args({"noshebang"});  // run by /bin/sh, as execvp does
  c = RunCaptured(p);
  EXPECT_EQ(c.out, "plain script\n");
  EXPECT_EQ(getenv("MV_CHILD_VAR"), nullptr);  // the parent's environment is untouched
}

TEST(ChildProcessTest, FileAndNullRedirections) {
  test_support::TempDir temp;
  test_support::WriteFileText(temp.File("in"), "from a file\n");
  CreateParams p;
  p.argv = Args({"/bin/sh", "-c", "cat; echo err >&2"});
  p.stdIn.mode = ChildProcess::File;
  p.stdIn.fileName = Common::ConvertFromUtf8(temp.File("in"));
  p.stdOut.mode = ChildProcess::File;
  p.stdOut.fileName = Common::ConvertFromUtf8(temp.File("out"));
  p.mergeStdErrToStdOut = true;
  EXPECT_EQ(ChildProcess::Create(p)->Wait(), 0);
  EXPECT_EQ(test_support::ReadFileText(temp.File("out")), "from a file\nerr\n");
  struct stat st {};
  ASSERT_EQ(stat(temp.File("out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~static_cast<unsigned>(umask(umask(0))));

  CreateParams q;
  q.argv = Args({"/bin/sh", "-c", "cat; echo gone; echo gone >&2"});
  q.stdIn = ChildProcess::MakeNullHandle();
  q.stdOut.mode = ChildProcess::NullDevice;
  auto err = NewSink();
  q.stdErr = ChildProcess::MakePipeHandle(err);
  EXPECT_EQ(ChildProcess::Create(q)->Wait(), 0);
  EXPECT_EQ(Text(*err), "gone\n");
}

TEST(ChildProcessTest, MergedStandardErrorArrivesInTheOutputSink) {
  CreateParams p;
  p.argv = Args({"/bin/sh", "-c", "echo one; echo two >&2; echo three"});
  p.mergeStdErrToStdOut = true;
  p.stdErr = ChildProcess::MakePipeHandle(nullptr);  // ignored when merged
  const Captured c = RunCaptured(p);
  EXPECT_EQ(c.out, "one\ntwo\nthree\n");
  EXPECT_EQ(c.err, "");
}

TEST(ChildProcessTest, ChildSeesOnlyTheStandardDescriptors) {
  const int leaked = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(leaked, 3);
  CreateParams p;
  p.argv = Args({"/bin/sh", "-c", "cd /proc/self/fd && echo *"});
  const Captured c = RunCaptured(p);
  close(leaked);
  // The shell's own listing: 0, 1, 2 and the descriptor the glob reads the list with.
  EXPECT_EQ(c.out, "0 1 2 3\n");
}

TEST(ChildProcessTest, NoDescriptorLeakAfterAThousandSpawns) {
  const int before = CountOpenDescriptors();
  for (int i = 0; i < 1000; ++i) {
    CreateParams p;
    p.argv = Args({"/bin/true"});
    auto out = NewSink();
    p.stdOut = ChildProcess::MakePipeHandle(out);
    p.stdIn.mode = ChildProcess::Pipe;
    auto child = ChildProcess::Create(p);
    if (i % 2 == 0) child->TakeStdinWriter();  // half destroy the writer, half leave it
    ASSERT_EQ(child->Wait(), 0);
  }
  EXPECT_EQ(CountOpenDescriptors(), before);
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // no child left unreaped
}

}  // namespace
