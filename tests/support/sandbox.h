// Runs a command as root inside the overlay sandbox (tests/sandbox.sh): a private mount
// namespace over an overlay of the whole root, so that every write lands in
// `<state>/upper` and the machine stays untouched; /sys is read-only and /dev private (the
// host's null, zero, full, random, urandom and tty nodes, a pts instance and shm of its
// own). Files a test needs inside are written into the upper directory before entering
// (UpperPath); paths of the host that must not show through (an old trace log, a registry
// of an earlier run) are hidden, /mvtest (the fakes' records) always. Over the host's root
// lie what root runs leave on a machine (host_leftovers.h) unless the options say
// otherwise.
//
//   test_support::TempDir state;
//   auto run = test_support::RunInSandbox(state.path(), {"/bin/bash", "-c", "echo hi"});
//   EXPECT_EQ(run.status, 0);   EXPECT_EQ(run.out, "hi\n");
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace test_support {

struct SandboxOptions {
  bool net = false;   // a private network namespace with only loopback up
  std::string input;  // the command's standard input (else the null device)
  // Absolute paths of the host hidden inside: a path the test has written into the upper
  // directory already keeps only what the test wrote there.
  std::vector<std::string> hidden;
  std::vector<std::string> environment;  // "NAME=VALUE" added to the command's environment
  // For a kernel without a module table: the text /proc/modules shows inside (see
  // tests/sandbox.sh: /proc is then a directory of links to the real one).
  std::optional<std::string> procModules;
  // A tree laid over the host's root, as if the host held its files; hidden paths hide them
  // too. Unset: what root runs on a machine leave there (host_leftovers.h), so that a test
  // that reads the host's files instead of its own run's fails on every machine, not only
  // on one where such runs happened. "" lays nothing.
  std::optional<std::string> hostLayer;
  // RunTestInSandbox: a rerun that skipped (a privilege or a file system's support missing
  // inside) skips the calling test with the rerun's reasons instead of failing it.
  bool childMaySkip = false;
};

struct SandboxResult {
  int status = -1;    // the command's exit code, 128 + signal, or -1 when it did not run
  std::string out;    // its standard output
  std::string err;    // its standard error
  std::string upper;  // <state>/upper: what it wrote

  // The path below `upper` of an absolute path inside the sandbox.
  std::string UpperPath(const std::string& path) const;
  // A file the command left, "" when there is none.
  std::string File(const std::string& path) const;
  // Whether the command left `path` (a path it removed or that was hidden is not there).
  bool Exists(const std::string& path) const;
};

// What a run left in the upper directory of its sandbox, as absolute paths inside: every file,
// link or device it wrote (the whiteouts of removed or hidden paths aside) and every
// directory it made (one the host does not have, or one made again where a hidden one was).
// Directories the overlay only copied up are not in it.
std::set<std::string> WrittenInSandbox(const std::string& upper);

// Whether this process can make sandboxes (root); tests skip when it cannot.
bool CanRunSandbox();

// The upper directory of a state directory, made when missing, for fixtures written before
// the run.
std::string SandboxUpper(const std::string& state);

// Runs argv (argv[0] an absolute path inside the sandbox) with the state directory
// `state`; a state used again keeps what earlier runs wrote.
SandboxResult RunInSandbox(const std::string& state, const std::vector<std::string>& argv,
                           const SandboxOptions& options = {});

// The command line RunInSandbox runs (tests/sandbox.sh with its arguments), for a test that
// starts it itself, for instance in a terminal; the options' input is not used.
std::vector<std::string> SandboxCommand(const std::string& state,
                                        const std::vector<std::string>& argv,
                                        const SandboxOptions& options = {});

// Whether this process is the rerun of a test that RunTestInSandbox started.
bool InSandboxChild();

// Reruns this test binary inside a new sandbox with `options` (a private network with
// `options.net`), running only the tests `filter` names (a GoogleTest filter), with
// MV_SANDBOX_CHILD=1 in its environment; a failed expectation when they do not pass.
// `prepare`, when given, gets the sandbox's upper directory before the rerun starts.
// Skips the calling test when this process cannot make sandboxes, and inside a rerun.
//
//   TEST_F(Cloud, ChecksCredentials) { if (!InSandboxChild()) GTEST_SKIP(); ... }
//   TEST(CloudNet, ChecksCredentials) { RunTestInSandbox("Cloud.ChecksCredentials", net); }
void RunTestInSandbox(const std::string& filter, const SandboxOptions& options = {},
                      const std::function<void(const std::string& upper)>& prepare = {});

// The trace log and bootstrap report places of the setup program, its registry and what it
// reads of installed products, to hide so that a run starts from files of its own whatever
// the host holds.
const std::vector<std::string>& SetupProgramStatePaths();

// The installed amd64 kernel headers ("/usr/src/linux-headers-<version>-amd64"), or "".
std::string InstalledKernelHeaders();
// Links /lib/modules/<running release>/build inside the sandbox of `state` to the installed
// kernel headers, as the running kernel's own headers would be (written into the upper
// directory before a run); false when there are no headers.
bool LinkKernelBuildTree(const std::string& state);

// A fake command, written into the sandbox's upper directory before a run: a bash script
// at `path` that records each call's arguments as one line (each argument as bash's
// printf %q writes it, followed by a blank) in /mvtest/calls/<file name of path>, runs
// `script` (more shell, may be empty), writes `output` on standard output and exits with
// `status`.
struct FakeCommand {
  std::string path;
  int status = 0;
  std::string output;
  std::string script;
};
void InstallFake(const std::string& state, const FakeCommand& fake);
// The recorded calls of the fake named `name` ("systemctl"), one line each, in order.
std::vector<std::string> FakeCalls(const SandboxResult& run, const std::string& name);

}  // namespace test_support
