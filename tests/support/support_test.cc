// The test-support library itself: the recording command runner, the sandbox runner with
// hidden host paths and fake commands, its read-only /sys and private /dev, the secret check
// and the check of the boxes a screen capture shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/linux/system_paths.h"
#include "files/process/command_runner.h"
#include "support/fake_machine.h"
#include "support/has_text.h"
#include "support/recording_runner.h"
#include "support/sandbox.h"
#include "support/screen_boxes.h"
#include "support/secret_check.h"
#include "support/temp_dir.h"

namespace {

using test_support::RecordingRunner;

// Each leak goes through the same three secrets, so every pass checks one form: the mark, a secret
// as it stands, or one of its encodings, such as pw%211, where the exclamation mark of pw!1 is
// percent-encoded.
TEST(HoldsNoSecret, FindsTheMarkEachSecretAndItsEncodedForms) {
  EXPECT_TRUE(test_support::HoldsNoSecret("a\nclean log\n", {"pw!1", "x"}));
  for (const char* leak : {"SENTINEL", "pw!1", "cHchMQ==", "pw%211", "c2VjcmV0Mg==", "c2VjcmV0"}) {
    const testing::AssertionResult found = test_support::HoldsNoSecret(
        std::string("first\nthen ") + leak + " here\n", {"pw!1", "secret2", "secret"});
    EXPECT_FALSE(found) << leak;
    // The message has to quote the leaking line from its start, "then " included, so that a
    // failing test shows where in the log the secret stood.
    EXPECT_NE(std::string(found.message()).find(std::string("then ") + leak), std::string::npos);
  }
  EXPECT_TRUE(test_support::HoldsNoSecret("x is short\n", {"x"})) << "too short to look for";
}

// The inner block bounds the life of the recorder: inside it the current runner is the recorder,
// after it commands really run again.
TEST(RecordingRunner, AnswersInOrderRecordsEveryCallAndStepsAside) {
  {
    RecordingRunner runner;
    // Answers to one line queue up: the first run of "a" gets status 0 and "first", the second and
    // each later one status 3.
    runner.Answer("a", 0, "first");
    runner.Answer("a", 3, "second");
    // This answer matches by a part of the line, so it serves both rpm -q 'x' and rpm -q 'y'
    // below.
    runner.AnswerContaining("rpm -q", 1, "not installed");
    std::string out;
    Common::CommandRunner& current = Common::CommandRunner::Current();
    EXPECT_EQ(&current, &runner);
    EXPECT_EQ(current.Run("a", {}, &out), 0);
    EXPECT_EQ(out, "first");
    EXPECT_EQ(current.Run("a", {}, &out), 3);
    EXPECT_EQ(current.Run("a", {}, &out), 3) << "the last answer repeats";
    EXPECT_EQ(current.Run("rpm -q 'x'", {}, &out), 1);
    EXPECT_EQ(out, "not installed");
    // A line without an answer ends with 127, the shell's status for a command not found, so a
    // forgotten answer shows up as a failure. The null output pointer is accepted.
    EXPECT_EQ(current.Run("unknown", {}, nullptr), 127);
    // The exit status sits in the second byte of a wait status: 3 becomes 768.
    EXPECT_EQ(current.System("a"), 3 << 8) << "a wait status, as system(3) returns";
    auto started = current.Start("rpm -q 'y'", {true, {"LANG=C"}});
    ASSERT_NE(started, nullptr);
    char buffer[64] = {};
    // "not installed" is 13 bytes long and the buffer starts zeroed, so the text ends with a null
    // for the string comparison that follows.
    EXPECT_EQ(read(started->OutputFd(), buffer, sizeof buffer), 13);
    EXPECT_STREQ(buffer, "not installed");
    EXPECT_EQ(started->Wait(), 1);
    // Run, System and Start all land in one list in call order, the unanswered line too.
    EXPECT_EQ(runner.Lines(), (std::vector<std::string>{"a", "a", "a", "rpm -q 'x'", "unknown", "a",
                                                        "rpm -q 'y'"}));
    EXPECT_EQ(runner.Calls().back().options.environmentEdits, (std::vector<std::string>{"LANG=C"}));
  }
  std::string out;
  // This goes to a real shell, which shows that the recorder's destructor put the former runner
  // back.
  EXPECT_EQ(Common::CommandRunner::Current().Run("echo real", {}, &out), 0);
  EXPECT_EQ(out, "real\n") << "the launcher is back";
}

// No answer is set up here, so the started command ends with 127; what counts is which signals are
// recorded.
TEST(RecordingRunner, RecordsSignalsOfStartedCommandsUntilTheyAreWaitedFor) {
  RecordingRunner runner;
  Common::CommandOptions grouped;
  grouped.newProcessGroup = true;
  auto started = Common::CommandRunner::Current().Start("yum install x", grouped);
  ASSERT_NE(started, nullptr);
  EXPECT_TRUE(started->Signal(9));
  EXPECT_EQ(started->Wait(), 127);
  // Once waited for, a process id may belong to another process, so a later signal is refused. It
  // is not recorded either: the list below holds one signal.
  EXPECT_FALSE(started->Signal(9)) << "waited for";
  const std::vector<RecordingRunner::Call> signals = runner.CallsOf(RecordingRunner::Kind::Signal);
  ASSERT_EQ(signals.size(), 1u);
  EXPECT_EQ(signals[0].line, "yum install x");
  EXPECT_EQ(signals[0].signal, 9);
  EXPECT_TRUE(signals[0].options.newProcessGroup);
  // The line stands twice, once for the start and once for the signal that was accepted.
  EXPECT_EQ(runner.Lines(), (std::vector<std::string>{"yum install x", "yum install x"}));
}

TEST(Sandbox, HiddenPathsFakesAndWhatTheCommandWrote) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  test_support::TempDir state;
  // The fake prints a text with an apostrophe and exits with 4, so the run also shows that this
  // character comes through whatever quoting the fake needs.
  test_support::InstallFake(state.path(), {"/usr/local/bin/mvfake", 4, "it's faked\n", ""});
  test_support::SandboxOptions options;
  options.hidden = {"/etc/hostname"};
  options.input = "typed\n";
  const test_support::SandboxResult run = test_support::RunInSandbox(
      state.path(),
      {"/bin/bash", "-c",
       "read line; echo \"$line\" >/made; test -e /etc/hostname || echo hidden >&2; "
       "/usr/local/bin/mvfake a 'b c'; /usr/local/bin/mvfake; echo $?"},
      options);
  // This is the status of the last echo, not of the fake; the fake's own 4 is the last line of the
  // output.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "it's faked\nit's faked\n4\n");
  EXPECT_EQ(run.err, "hidden\n");
  // The script wrote to the root directory, and the file is read from the run's result rather than
  // from the host.
  EXPECT_EQ(run.File("/made"), "typed\n");
  EXPECT_FALSE(run.Exists("/etc/hostname"));
  EXPECT_EQ(test_support::FakeCalls(run, "mvfake"), (std::vector<std::string>{"a b\\ c", ""}));
}

// Every run sees what root runs leave on a machine, as if the host held it, except where the
// test hides it: /mvtest always (a directory the test wrote there keeps only the test's
// files), a hidden path below a link of the host where the link leads. The host's
// directories on the way keep their modes, its links stay links.
TEST(Sandbox, TheHostsLeftoversShowUnlessHidden) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  // Standard error joins standard output, so that the complaints of ls about missing paths can be
  // compared together with the listings.
  const std::string script =
      "exec 2>&1; ls -A /run/Tolvane /var/lib/Tolvane/Temp; ls -A /mvtest; stat -c %a /tmp; "
      "readlink /var/run";
  test_support::TempDir state;
  const test_support::SandboxResult shown =
      test_support::RunInSandbox(state.path(), {"/bin/bash", "-c", script});
  EXPECT_EQ(shown.out,
            "/run/Tolvane:\nfileoptsH0st01\n\n/var/lib/Tolvane/Temp:\n"
            "0D5E3C1A-7B2F-4C11-9E0A-5F3B2C1D4E6F\nls: cannot access '/mvtest': No such file or "
            "directory\n1777\n/run\n");

  test_support::TempDir hiding;
  // The file is put in the sandbox's upper layer before the run. It makes /mvtest exist there, and
  // the listing then shows "own" and nothing else.
  test_support::WriteFileText(test_support::SandboxUpper(hiding.path()) + "/mvtest/own", "");
  test_support::SandboxOptions options;
  // The path is named through the link /var/run, yet it is /run/Tolvane that has to vanish. The
  // last line of the output shows that the link itself still leads to /run.
  options.hidden = {"/var/run/Tolvane"};
  const test_support::SandboxResult hidden =
      test_support::RunInSandbox(hiding.path(), {"/bin/bash", "-c", script}, options);
  EXPECT_EQ(hidden.out,
            "ls: cannot access '/run/Tolvane': No such file or directory\n"
            "/var/lib/Tolvane/Temp:\n0D5E3C1A-7B2F-4C11-9E0A-5F3B2C1D4E6F\nown\n1777\n/run\n");

  test_support::TempDir bare;
  // Resetting the options drops the hidden path, so that the missing leftover can only come from
  // the hostLayer setting.
  options = {};
  options.hostLayer = "";
  const test_support::SandboxResult none = test_support::RunInSandbox(
      bare.path(), {"/bin/bash", "-c", "test -e /run/Tolvane/fileoptsH0st01 || echo none"},
      options);
  EXPECT_EQ(none.out, "none\n");
}

// The host's kernel state stays out of reach: a write below /sys fails on a read-only file
// system (the value written is the one there already, so that a sandbox that let it through
// would change nothing), a file made in /dev is the sandbox's own, and the device nodes and
// terminals the tests use still work.
TEST(Sandbox, SysIsReadOnlyAndDevIsPrivate) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  test_support::TempDir state;
  // The process id keeps test processes that run at the same time from sharing a name, which would
  // spoil the check on the host's /dev at the end.
  const std::string made = "/dev/mvtest-made-" + std::to_string(getpid());
  // The kernel's own attribute file: its name and its current value, written back.
  const std::string write = R"(f=/sys/kernel/mm/transparent_hugepage/defrag
v=$(sed -n 's/.*\[\(.*\)\].*/\1/p' $f)
test -n "$v" || { f=/sys/kernel/uevent_helper; v=$(cat $f); }
(echo "$v" > $f) 2>&1 | grep -o 'Read-only file system')";
  // The sed above takes the word in brackets: "always [madvise] never" gives madvise. If nothing
  // comes out, the other file is tried. The grep cuts the shell's error down to its reason, which
  // leaves the chosen file's name out of the expected text.
  const test_support::SandboxResult run = test_support::RunInSandbox(
      state.path(),
      {"/bin/bash", "-c",
       write +
           "; grep -q ' /sys sysfs ro,' /proc/mounts && echo read-only mount;"
           " touch " +
           made +
           " && echo made;"
           " echo x > /dev/null && head -c 8 /dev/urandom | wc -c;"
           " python3 -c 'import os, pty; m, s = pty.openpty(); print(os.ttyname(s))'"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The terminal is number 0 however many the host has open, because the sandbox counts its own.
  EXPECT_EQ(run.out, "Read-only file system\nread-only mount\nmade\n8\n/dev/pts/0\n") << run.err;
  EXPECT_NE(access(made.c_str(), F_OK), 0) << "the host's /dev is untouched";
}

// One screen capture and what the checker must say of it. The two expectations are independent: a
// capture can hold a whole box and still have a fault, as the doubled corner does.
struct BoxCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  const char* capture;
  int boxes;          // whole boxes found
  const char* fault;  // in the first fault; "" for none
};

class ScreenBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(ScreenBoxes, FindWholeBoxesAndNameTheFirstFault) {
  const BoxCase& row = GetParam();
  // The captures are judged against a screen 20 columns wide: the window of 11 columns fits, the
  // row of 26 letters does not.
  const std::vector<std::string> faults = test_support::BoxFaults(row.capture, 20, 6);
  EXPECT_EQ(test_support::Boxes(row.capture).size(), static_cast<std::size_t>(row.boxes));
  // An empty expectation demands that there are no faults at all. Otherwise the first fault alone
  // is compared, and by a part of its text.
  if (*row.fault == '\0') {
    EXPECT_TRUE(faults.empty()) << test_support::Describe(faults);
  } else {
    ASSERT_FALSE(faults.empty());
    EXPECT_NE(faults.front().find(row.fault), std::string::npos) << test_support::Describe(faults);
  }
}

// Rows and columns count from 0. The two boxes side by side take columns 0 to 2 and 3 to 5, so
// their sides touch at row 1, column 2. In the last capture the loose pieces at the right lie
// inside a whole window and pass as a partly covered button; similar pieces with no whole box
// around them are a fault, as in the capture cut off at the left.
INSTANTIATE_TEST_SUITE_P(
    Captures, ScreenBoxes,
    ::testing::Values(
        BoxCase{"AWindowWithATitleAndAButton",
                "\u250c\u2500\u2524 T \u251c\u2500\u2500\u2500\u2510\n"
                "\u2502 \u250c\u2500\u2500\u2510    \u2502\n"
                "\u2502 \u2514\u2500\u2500\u2518 \u2191  \u2502\n"
                "\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2518\n",
                2, ""},
        BoxCase{"ADoubledCorner",
                "\u250c\u250c\u2500\u2500\u2510\u2510\n"
                "\u2502\u2502  \u2502\n"
                "\u2514\u2514\u2500\u2500\u2518\n",
                1, "broken"},
        BoxCase{"ASideDrawnOver", "\u250c\u2500\u2500\u2510\n\u2502  \n\u2514\u2500\u2500\u2518\n",
                0, "a side of the box at row 0, column 0"},
        BoxCase{"ALeftSideCutOffByTheScreen", "\u2500\u2500\u2510\n  \u2502\n\u2500\u2500\u2518\n",
                0, "a border piece of no whole box at row 0, column 0"},
        BoxCase{"TwoSidesSideBySide",
                "\u250c\u2500\u2510\u250c\u2500\u2510\n"
                "\u2502 \u2502\u2502 \u2502\n"
                "\u2514\u2500\u2518\u2514\u2500\u2518\n",
                2, "a doubled border at row 1, column 2"},
        BoxCase{"ARowWiderThanTheScreen", "abcdefghijklmnopqrstuvwxyz\n", 0, "wider"},
        BoxCase{"AButtonPartlyBelowAWindowInsideItsOwn",
                "\u250c\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510\n"
                "\u2502\u250c\u2500\u2500\u2510 \u2500\u2510 \u2502\n"
                "\u2502\u2514\u2500\u2500\u2518  \u2502 \u2502\n"
                "\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2518\n",
                2, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Entries point below the root as given; pointed twice, an entry goes back through its
// earlier place to the machine's own path; the root goes with the machine.
TEST(FakeMachine, PointsBelowItsRootAndPutsEverythingBackLatestFirst) {
  using Common::SystemPath;
  // Read before the machine exists, so the checks after the block compare with whatever was in
  // force, not with fixed paths.
  const std::string release = Common::GetSystemPath(SystemPath::kUnameRelease);
  const std::string reports = Common::GetSystemPath(SystemPath::kReportLogDir);
  std::string root;
  {
    test_support::FakeMachine machine{{SystemPath::kUnameRelease, "release"},
                                      {SystemPath::kReportLogDir, "var/log/reports/"}};
    root = machine.path();
    EXPECT_EQ(Common::GetSystemPath(SystemPath::kUnameRelease), root + "/release");
    EXPECT_EQ(Common::GetSystemPath(SystemPath::kReportLogDir), root + "/var/log/reports/");
    EXPECT_EQ(machine.File(""), root);
    // The second place lies over the first. Undoing must run backwards, from "other" to "release"
    // to the machine's path; the other way round the entry would end up pointing into the deleted
    // root.
    machine.PointAt(SystemPath::kUnameRelease, "other");
    EXPECT_EQ(Common::GetSystemPath(SystemPath::kUnameRelease), root + "/other");
    EXPECT_FALSE(std::filesystem::exists(machine.File("release"))) << "nothing is made";
  }
  EXPECT_EQ(Common::GetSystemPath(SystemPath::kUnameRelease), release);
  EXPECT_EQ(Common::GetSystemPath(SystemPath::kReportLogDir), reports);
  EXPECT_FALSE(std::filesystem::exists(root));
}

// A plain search for a substring: the part may cross a word boundary, and an empty part is found
// in any text.
TEST(Has, WhetherTheTextHoldsThePart) {
  EXPECT_TRUE(test_support::Has("alpha beta", "a b"));
  EXPECT_TRUE(test_support::Has("alpha", ""));
  EXPECT_FALSE(test_support::Has("alpha", "beta"));
  EXPECT_FALSE(test_support::Has("", "a"));
}

}  // namespace
