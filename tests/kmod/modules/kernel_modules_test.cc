// Load tests, the module table, unloading and the snapshot module's state request, on a
// fixture module table with a recording command runner.
#include "kmod/modules/kernel_modules.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "kmod/kmod_test_util.h"
#include "kmod/modules/module_unload_impl.h"
#include "kmod/modules/modules_testing.h"
#include "run/errors/installer_error.h"
#include "support/raised_message.h"
#include "support/recording_runner.h"

namespace {

using KmodTest::Has;
using Lines = std::vector<std::string>;
using test_support::RecordingRunner;

// Checks how kernel modules are looked up, load-tested and unloaded, and how the snapshot module
// is asked for its state. Use counts come from a fixture module table and decide whether rmmod
// runs, is skipped or must wait for other processes. Commands are answered by a recording runner,
// but the control-device test sends real signals to child processes it starts itself. The state
// tests swap the ioctl for a fake that talks to them through file-level variables, so those must
// be set before each call.
class KernelModules : public KmodTest::Machine {};

// The longer name stands before the exact one, so a prefix match would return 7 instead of 2. The
// malformed second line must be skipped without ending the search.
constexpr char kTable[] =
    "blkshot26_old 4096 7 - Live 0x0000000000000000\n"
    "broken line\n"
    "blkshot26 81920 2 - Live 0x0000000000000000\n"
    "tvblk26 65536 0 blkshot26, Live 0x0000000000000000 (OE)\n";

TEST_F(KernelModules, UseCountsComeFromTheLineWithExactlyThatName) {
  ModuleTable(kTable);
  struct Case {
    const char* name;
    bool listed;
    unsigned count;
  } const cases[] = {{"blkshot26", true, 2},
                     {"tvblk26", true, 0},
                     {"blkshot", false, 99},
                     {"broken", false, 99},
                     {"fsguard", false, 99}};
  for (const Case& c : cases) {
    // 99 occurs nowhere in the table, so finding it afterwards proves that the count is left
    // untouched for a name that isn't listed.
    unsigned count = 99;
    EXPECT_EQ(GetModuleUseCount(c.name, &count), c.listed) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
  }
  // The count is optional: a null pointer asks only whether the module is loaded.
  EXPECT_TRUE(GetModuleUseCount("blkshot26", nullptr));
  EXPECT_TRUE(Has(log_.Text(), ":Found: name 'blkshot26', memory '81920', usecount '2'\n"));
  EXPECT_TRUE(Has(log_.Text(), ":Module information for 'fsguard' not found\n"));
}

TEST_F(KernelModules, WithoutAModuleTableNothingIsListedOrLogged) {
  // No table file has been written. That case stays silent, unlike a readable table without the
  // name, which logs a message.
  EXPECT_FALSE(GetModuleUseCount("blkshot26", nullptr));
  EXPECT_EQ(log_.Text(), "");
}

TEST_F(KernelModules, AFailedDepmodFailsEveryLoadTestWithoutRunningModprobe) {
  RecordingRunner runner;
  runner.Answer("depmod -a > /dev/null 2>&1", 1);
  // modprobe would succeed if it were run, so both false results can only come from depmod. Its
  // failure is remembered, hence a single command for two checks.
  runner.SetDefault(0);
  EXPECT_FALSE(CheckModuleLoadable("blkshot26"));
  EXPECT_FALSE(CheckModuleLoadable("tvblk26"));
  EXPECT_EQ(runner.Lines(), Lines{"depmod -a > /dev/null 2>&1"});
  EXPECT_TRUE(Has(log_.Text(), ":Launched 'depmod -a > /dev/null 2>&1', exit status 1\n"));
}

TEST_F(KernelModules, TheLoadTestFailsOnlyWhenModprobeSaysNoOrCouldNotRun) {
  struct Case {
    // Only 1, 126, 127 and -1 count as failure. Status 2 still passes, so the test must not be
    // reduced to "zero or not"; 126 and 127 are the shell's codes for a command it can't execute
    // or can't find.
    int status;
    bool loadable;
  } const cases[] = {{0, true}, {2, true}, {1, false}, {126, false}, {127, false}, {-1, false}};
  RecordingRunner runner;
  runner.Answer("depmod -a > /dev/null 2>&1", 0);
  for (const Case& c : cases) {
    runner.Answer("modprobe -n 'fsguard' 2>&1", c.status, "out");
    EXPECT_EQ(CheckModuleLoadable("fsguard"), c.loadable) << c.status;
  }
  EXPECT_EQ(runner.Lines().front(), "depmod -a > /dev/null 2>&1");
  // Six cases make seven lines, one depmod followed by six modprobe runs.
  EXPECT_EQ(runner.Lines().size(), 1 + std::size(cases)) << "depmod runs once";
  EXPECT_TRUE(Has(log_.Text(), ":Check for fsguard module.\nTry to run command: "));
}

TEST_F(KernelModules, RmmodIsTriedFiveTimesForAnUnusedModule) {
  struct Case {
    const char* table;
    // A single code serves all the runs, while several are used in turn: 1, 1, 0 ends with success
    // on the third run, and a lone 1 fails after the fifth.
    std::vector<int> rmmod;  // the exit codes of the runs
    bool result;
    // Zero runs occurs with both results: a module in use is refused, and one that isn't in the
    // table already counts as unloaded.
    std::size_t runs;
  } const cases[] = {
      {"tvblk26 1 0 -\n", {1}, false, 5},
      {"tvblk26 1 0 -\n", {1, 1, 0}, true, 3},
      {"tvblk26 1 3 -\n", {0}, false, 0},
      {"other 1 0 -\n", {0}, true, 0},
  };
  for (const Case& c : cases) {
    ModuleTable(c.table);
    RecordingRunner runner;
    for (int status : c.rmmod) runner.Answer("/sbin/rmmod 'tvblk26'", status);
    EXPECT_EQ(RmModModule("tvblk26"), c.result) << c.table;
    EXPECT_EQ(runner.Lines(), Lines(c.runs, "/sbin/rmmod 'tvblk26'")) << c.table;
  }
  EXPECT_TRUE(Has(log_.Text(), ":Module 'tvblk26' usecount: '3', skipping rmmod\n"));
  EXPECT_TRUE(
      Has(log_.Text(), ":Do rmmod on tvblk26\nTry to run command: /sbin/rmmod 'tvblk26'\n"));
}

// Parsing and permission are separate steps. A line first has to be "p" followed by digits alone,
// and its number is then checked against this process (100 here) and the highest id (4194304).
// Thus p100 and p4194305 parse but are refused, while the 14-digit number gives no id at all
// instead of a wrapped one.
TEST(LsofLines, OnlyProcessLinesOfOtherProcessesInRangeAreSignalled) {
  struct Case {
    const char* line;
    std::optional<unsigned long> pid;
    bool signalled;
  } const cases[] = {
      {"p1234\n", 1234, true},
      {"p2", 2, true},
      {"p1\n", 1, false},
      {"p0\n", 0, false},
      {"p100\n", 100, false},
      {"p4194305\n", 4194305, false},
      {"f3\n", {}, false},
      {"p12x\n", {}, false},
      {"p-1\n", {}, false},
      {"p\n", {}, false},
      {"p99999999999999\n", {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LsofProcessLine(c.line), c.pid) << c.line;
    if (c.pid) {
      // Lines without an id never reach the second check, so their `signalled` value is not used.
      EXPECT_EQ(MaySignalProcess(*c.pid, 100, 4194304), c.signalled) << c.line;
    }
  }
}

// A child process that sleeps until a signal ends it.
pid_t StartSleeper() {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit ends the child without the exit handlers and buffered
    // output it inherited from the test program.
    _exit(127);
  }
  return pid;
}

// The signal that ended the child; 0 for a child still running after five seconds, which
// is then killed.
int EndSignal(pid_t pid) {
  int status = 0;
  pid_t ended = 0;
  // waitpid returns 0 while the child runs, so 500 waits of 10 ms make the five seconds. An error
  // returns -1, which also ends the loop.
  for (int i = 0; i < 500 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i) usleep(10000);
  if (ended != pid) {
    kill(pid, SIGKILL);
    // The killed child is collected too, so no zombie is left behind.
    waitpid(pid, &status, 0);
    return 0;
  }
  // The signal number is meaningful only for a child that a signal ended; one that exits by itself
  // gives 0.
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST_F(KernelModules, TheHoldersOfTheControlDeviceGetTheSignalBeforeRmmod) {
  // The refused ids must stay refused before any real signal goes out.
  ASSERT_FALSE(MaySignalProcess(0, getpid(), 4194304));
  ASSERT_FALSE(MaySignalProcess(1, getpid(), 4194304));
  ASSERT_FALSE(MaySignalProcess(static_cast<unsigned long>(getpid()), getpid(), 4194304));
  const pid_t first = StartSleeper();
  const pid_t second = StartSleeper();
  // A failed fork returns -1, and kill treats that as every process it may signal, so the test
  // stops before such a value gets any further.
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  // A use count of 2 forces the way through lsof; with 0 the module would go straight to rmmod.
  ModuleTable("blkshot26 81920 2 - Live 0x0\n");
  const std::string lsof = Tool("lsof");
  PointAt(Common::SystemPath::kBlkshotControl, "blkshotctl");
  PointAt(Common::SystemPath::kPidMax, "pid_max");
  test_support::WriteFileText(dir_.File("pid_max"), "4194304\n");
  RecordingRunner runner;
  // The two sleepers are mixed with a file line, the ids 0 and 1 and this process's own id. If one
  // of the refused ids were signalled, the test program itself could be hit.
  runner.Answer("'" + lsof + "' -Fp '" + dir_.File("blkshotctl") + "'", 0,
                "p" + std::to_string(first) + "\nf5\np0\np1\np" + std::to_string(getpid()) + "\np" +
                    std::to_string(second) + "\n");
  runner.Answer("/sbin/rmmod 'blkshot26'", 0);
  const bool unloaded = DoRmModBlkshot(SIGTERM);
  // Both children are waited for before the first expectation, so they are collected whatever the
  // checks say.
  const int firstSignal = EndSignal(first);
  const int secondSignal = EndSignal(second);
  EXPECT_TRUE(unloaded);
  EXPECT_EQ(firstSignal, SIGTERM);
  EXPECT_EQ(secondSignal, SIGTERM);
  EXPECT_EQ(runner.Lines().back(), "/sbin/rmmod 'blkshot26'");
  EXPECT_TRUE(
      Has(log_.Text(), ":Module 'blkshot26' usecount: '2', trying 'lsof -Fp /dev/blkshotctl\n"));
  EXPECT_TRUE(Has(log_.Text(), ":DoRmModBlkshot: process id '0' is not signalled\n"));
  EXPECT_TRUE(Has(log_.Text(), ":DoRmModBlkshot: process id '1' is not signalled\n"));
}

TEST_F(KernelModules, WithoutLsofTheSnapshotModuleStaysLoaded) {
  ModuleTable("blkshot26 81920 1 - Live 0x0\n");
  // The fixture's tool directory holds no lsof, since Tool was not called. A module in use can't
  // be freed then, and rmmod isn't attempted either.
  RecordingRunner runner;
  EXPECT_FALSE(DoRmModBlkshot(SIGTERM));
  EXPECT_TRUE(runner.Lines().empty());
  EXPECT_TRUE(Has(log_.Text(), ":lsof util missed, skipping rmmod\n"));
}

TEST_F(KernelModules, AnUnusedSnapshotModuleIsUnloadedWithoutLsofAndAtMostFiveTimes) {
  ModuleTable("blkshot26 81920 0 - Live 0x0\n");
  RecordingRunner runner;
  runner.Answer("/sbin/rmmod 'blkshot26'", 1);
  EXPECT_FALSE(DoRmModBlkshot(SIGKILL));
  EXPECT_EQ(runner.Lines(), Lines(5, "/sbin/rmmod 'blkshot26'"));
  ModuleTable("");
  // With the module gone from the table there is nothing left to unload, which counts as success.
  EXPECT_TRUE(DoRmModBlkshot(SIGKILL));
}

TEST_F(KernelModules, TheOldBlockDeviceModuleIsUnloadedOnlyWhenUnused) {
  struct Case {
    const char* name;
    const char* table;
    bool skip;
    int rmmod;
    bool result;
    bool busy;
    bool runs;
  } const cases[] = {
      {"not loaded", "other 1 0 -\n", false, 0, true, false, false},
      {"in use, skipped", "tvblk26 1 4 -\n", true, 0, true, true, false},
      {"unused", "tvblk26 1 0 -\n", false, 0, true, false, true},
      {"rmmod fails", "tvblk26 1 0 -\n", false, 1, false, true, true},
  };
  for (const Case& c : cases) {
    ModuleTable(c.table);
    RecordingRunner runner;
    runner.Answer("/sbin/rmmod tvblk26 2>&1", c.rmmod);
    // Starts as the opposite of the expected value, so the check passes only if the function
    // really writes it.
    bool busy = !c.busy;
    EXPECT_EQ(UnloadOldTvblkModule(c.skip, busy), c.result) << c.name;
    EXPECT_EQ(busy, c.busy) << c.name;
    EXPECT_EQ(runner.Lines(), c.runs ? Lines{"/sbin/rmmod tvblk26 2>&1"} : Lines{}) << c.name;
  }
  EXPECT_TRUE(Has(log_.Text(),
                  ":Warning: old version of tvblk kernel module remains in memory because of "
                  "--skip-tvblk-unload option.\n"));
}

TEST_F(KernelModules, TheOldBlockDeviceModuleInUseEndsTheRunUnlessSkipped) {
  ModuleTable("tvblk26 1 1 -\n");
  RecordingRunner runner;
  // Starts as true and must be false afterwards: the flag is cleared before the error is raised,
  // and the caller can read it even though the call never returns.
  bool busy = true;
  EXPECT_EQ(test_support::RaisedMessage<FatalError>([&] { UnloadOldTvblkModule(false, busy); }),
            "Mount points of kernel module 'tvblk26' are detected. Unmount them manually, and "
            "then repeat the installation.");
  EXPECT_FALSE(busy);
  EXPECT_TRUE(runner.Lines().empty());
}

// The fake control device: checks the request's layout and answers `g_flags` at offset 248.
std::uint64_t g_flags = 0;
// What the fake returns. Zero also makes it fill in the flags; any other value makes it set errno
// and leave the buffer alone.
int g_result = 0;
unsigned long g_request = 0;
std::uint32_t g_size = 0;

int FakeIoctl(int /*fd*/, unsigned long request, void* argument) {
  g_request = request;
  // The request is 12 bytes without padding, an 8-byte buffer address and then a 4-byte size.
  // Copying the fields out avoids a struct, which on a 64-bit build would usually be padded to 16
  // bytes.
  unsigned char record[12];
  std::memcpy(record, argument, sizeof record);
  std::uint64_t address = 0;
  std::memcpy(&address, record, 8);
  std::memcpy(&g_size, record + 8, 4);
  if (g_result == 0) {
    // The eight bytes of flags at offset 248 end exactly at 256, the buffer size the request has
    // to announce.
    std::memcpy(reinterpret_cast<unsigned char*>(address) + 248, &g_flags, sizeof g_flags);
  } else {
    errno = 25;
  }
  return g_result;
}

class BlkshotState : public KmodTest::Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    previous_ = ReplaceBlkshotIoctl(&FakeIoctl);
    PointAt(Common::SystemPath::kBlkshotControl, "blkshotctl");
  }
  void TearDown() override {
    // The previous function is put back before the base fixture is torn down, so later tests don't
    // reach the fake.
    ReplaceBlkshotIoctl(previous_);
    Machine::TearDown();
  }
  BlkshotIoctl previous_ = nullptr;
};

TEST_F(BlkshotState, BitZeroOfTheStateFlagsIsTheAnswer) {
  // An empty file is enough: it only has to exist, since the fake ignores the descriptor.
  test_support::WriteFileText(dir_.File("blkshotctl"), "");
  struct Case {
    std::uint64_t flags;
    int result;
    // 0xFF01 is 65281 and has bit zero set, so the higher bits don't matter; 2 has it clear. In
    // the last case the flags would match, but the failed request decides.
    bool matches;
  } const cases[] = {{1, 0, true}, {0xFF01, 0, true}, {2, 0, false}, {1, -1, false}};
  for (const Case& c : cases) {
    g_flags = c.flags;
    g_result = c.result;
    // Cleared on each pass, so the check below proves a new request and not one left from the
    // previous case.
    g_request = 0;
    EXPECT_EQ(IsBlkshotMatchesKernel(), c.matches) << c.flags;
    EXPECT_EQ(g_request, 0x400C2A06ul);
    EXPECT_EQ(g_size, 256u);
  }
  EXPECT_TRUE(Has(log_.Text(), ":IsBlkshotMatchesKernel: BLKSHOTCTL_STATE flags=65281\n.\n"));
  EXPECT_TRUE(
      Has(log_.Text(), ":IsBlkshotMatchesKernel: BLKSHOTCTL_STATE ioctl failed with errno 25\n."));
}

TEST_F(BlkshotState, WithoutTheDeviceNothingIsAsked) {
  g_request = 0;
  EXPECT_FALSE(IsBlkshotMatchesKernel());
  // Still zero, so the fake was not called: a missing device ends the check before any request.
  EXPECT_EQ(g_request, 0u);
  EXPECT_TRUE(Has(log_.Text(), ":IsBlkshotMatchesKernel: blkshot not loaded.\n"));
}

}  // namespace
