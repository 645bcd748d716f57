// Start failures of the launcher: the child's failed set-up step as reported through the
// status pipe, refused parameters, and secret option values masked in the errors.
#include "files/child/child_errors.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "child_test_util.h"
#include "files/child/fork_process.h"

namespace {

using ChildProcess::CreateParams;

// A parameter that is absent from an error comes back as null. Turning it into a text lets the
// tests compare "absent" like a value.
std::string Narrow(const char16_t* text) {
  return text != nullptr ? Common::ConvertToUtf8(text) : "(none)";
}

// Runs a start that is expected to fail and returns its error. If the child does start, it is
// waited for, so no process is left over, and the default error makes the caller's code check
// fail.
Common::Error StartError(const CreateParams& p) {
  try {
    ChildProcess::Create(p)->Wait();
  } catch (const Common::Error& e) {
    return e;
  }
  return {};
}

struct StepCase {
  const char* name;
  // Changes one setting of parameters that are otherwise valid. It is a plain function pointer, so
  // the lambdas in the table cannot capture anything.
  void (*set)(CreateParams& p);
  const char* libcCall;
  const char* file;  // null: no "file" parameter
  int error;
};

class ChildStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(ChildStepTest, ReportsTheFailedStep) {
  CreateParams p;
  p.argv = Args({"/bin/true"});
  GetParam().set(p);
  const Common::Error e = StartError(p);
  ASSERT_EQ(e.Code(), 0x25D0002u);
  EXPECT_EQ(e.Message(), u"Cannot launch child process due to platform API error.");
  // The error is put together by the parent from what came through the pipe, hence this function
  // name; the call that failed in the child is in "libcCall".
  EXPECT_STREQ(e.Function(), "GetResultFromPipe");
  EXPECT_STREQ(e.FindNarrow("libcCall"), GetParam().libcCall);
  EXPECT_EQ(Narrow(e.FindWide("file")), GetParam().file ? GetParam().file : "(none)");
  // The reason is the platform error, with the child's errno as its number "code".
  EXPECT_EQ(e.Reason().Code(), 0xFFF1u);
  EXPECT_EQ(e.Reason().FindNumber("code"), GetParam().error);
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // the failed child was reaped
  // ECHILD means this process has no children at all. The check therefore also depends on no
  // earlier test leaving one behind.
  EXPECT_EQ(errno, ECHILD);
}

// A failed execvp reports no "file", even when the program was given as a path. /dev/null exists
// but has no execute permission, which gives EACCES and not ENOENT; setenv refuses a name
// containing "=" with EINVAL.
const StepCase kSteps[] = {
    {"missing_program", [](CreateParams& p) { p.argv = Args({"/no/such/program"}); }, "execvp",
     nullptr, ENOENT},
    {"missing_program_in_path", [](CreateParams& p) { p.argv = Args({"no-such-program-mv"}); },
     "execvp", nullptr, ENOENT},
    {"not_executable", [](CreateParams& p) { p.argv = Args({"/dev/null"}); }, "execvp", nullptr,
     EACCES},
    {"missing_working_directory", [](CreateParams& p) { p.workingDirectory = u"/no/such/dir"; },
     "chdir", "/no/such/dir", ENOENT},
    {"output_file_in_missing_directory",
     [](CreateParams& p) {
       p.stdOut.mode = ChildProcess::File;
       p.stdOut.fileName = u"/no/such/dir/out";
     },
     "open", "/no/such/dir/out", ENOENT},
    {"missing_input_file",
     [](CreateParams& p) {
       p.stdIn.mode = ChildProcess::File;
       p.stdIn.fileName = u"/no/such/in";
     },
     "open", "/no/such/in", ENOENT},
    {"bad_environment_name", [](CreateParams& p) { p.environment[u"A=B"] = u"x"; }, "setenv",
     nullptr, EINVAL},
};

INSTANTIATE_TEST_SUITE_P(Steps, ChildStepTest, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChildErrorTest, RefusedParameters) {
  CreateParams blank;
  // Blanks alone yield no program to start. The refusal has no deeper reason, while the trailing
  // backslash below fails with a reason of its own.
  blank.commandLine = u"   ";
  Common::Error e = StartError(blank);
  EXPECT_EQ(e.Code(), 0x25D0005u);
  EXPECT_FALSE(e.Reason().Failed());
  EXPECT_STREQ(e.Function(), "ParseCommandLine");
  EXPECT_EQ(Narrow(e.FindWide("cmdline")), "   ");

  CreateParams backslash;
  backslash.commandLine = u"echo a\\";
  e = StartError(backslash);
  EXPECT_EQ(e.Code(), 0x25D0005u);
  EXPECT_EQ(e.Reason().Code(), 10u);

  CreateParams no_sink;
  no_sink.argv = Args({"/bin/true"});
  no_sink.stdOut = ChildProcess::MakePipeHandle(nullptr);
  e = StartError(no_sink);
  EXPECT_EQ(e.Code(), 0x25D0003u);
  EXPECT_STREQ(e.Function(), "PrepareCommunication");

  CreateParams bad_mode;
  bad_mode.argv = Args({"/bin/true"});
  // A value outside the modes, forced in by the cast. The error names RedirectStdHandle and not
  // the pipe reader, so it is raised in the parent.
  bad_mode.stdErr.mode = static_cast<ChildProcess::StdHandleMode>(7);
  e = StartError(bad_mode);
  EXPECT_EQ(e.Code(), 0x25D0001u);
  EXPECT_STREQ(e.Function(), "RedirectStdHandle");
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // nothing was started
}

TEST(ChildErrorTest, CmdlineListsTheArgumentsWithSecretsMasked) {
  CreateParams p;
  // The program must not exist, since only a failed start yields an error with the command line.
  // Each masked value keeps its length: "hunter2" becomes seven X, "abc" three, and the login
  // stays readable.
  p.argv = Args({"/no/such/tool", "--login", "me", "--password", "hunter2", "--token=abc"});
  const Common::Error e = StartError(p);
  ASSERT_EQ(e.Code(), 0x25D0002u);
  EXPECT_EQ(Narrow(e.FindWide("cmdline")),
            "[/no/such/tool,--login,me,--password,XXXXXXX,--token=XXX]");
  const std::string text = Common::ConvertToUtf8(e.GetText());
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;

  CreateParams shell;
  shell.useShell = true;
  shell.commandLine = u"tool -w s3cret";
  // bash itself would start and only then miss the tool, which is no start failure. The missing
  // directory makes the start fail before that.
  shell.workingDirectory = u"/no/such/dir";
  const Common::Error s = StartError(shell);
  EXPECT_EQ(Narrow(s.FindWide("cmdline")), "[/bin/bash,-c,tool -w XXXXXX]");

  CreateParams split;
  // The last quote is left open, so the line cannot be split into arguments. The secret, quoted
  // and with a space in it, must be masked in the unsplit text as well.
  split.commandLine = u"tool --enrollment-token 'tok en' 'open";
  const Common::Error t = StartError(split);
  EXPECT_EQ(t.Code(), 0x25D0005u);
  EXPECT_EQ(Narrow(t.FindWide("cmdline")).find("tok en"), std::string::npos);
}

TEST(ForkResultTest, TravelsAsStepTimes2To32PlusErrno) {
  // Step 17 goes into the upper 32 bits and errno 2 into the lower: 17 times 4294967296 plus 2 is
  // 73014444034. Byte 4 is thus the lowest byte of the step.
  const std::uint64_t value = ChildProcess::EncodeForkResult({17, 2});
  EXPECT_EQ(value, (17ull << 32) + 2);
  unsigned char bytes[8];
  std::memcpy(bytes, &value, sizeof bytes);
  EXPECT_EQ(bytes[0], 2);  // errno first on this little-endian machine
  EXPECT_EQ(bytes[4], 17);
  const ChildProcess::ForkResult back = ChildProcess::DecodeForkResult(value);
  EXPECT_EQ(back.step, 17u);
  EXPECT_EQ(back.error, 2u);
}

}  // namespace
