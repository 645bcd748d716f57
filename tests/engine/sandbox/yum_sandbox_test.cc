// System packages through yum on a CentOS 7 machine, as the sandbox makes one: the release
// file says "CentOS Linux release 7.9.2009 (Core)", yum and rpm are fakes recording their
// arguments. Each parent test prepares the sandbox, runs its child half there (this binary)
// and inspects what the fakes were given.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/method/install_method_yum.h"
#include "engine/package/package.h"
#include "files/process/command_runner.h"
#include "run/detect/system_detect.h"
#include "run/errors/installer_error.h"
#include "run/operator/package_progress.h"
#include "run/yum/yum_query.h"
#include "support/captured_log.h"
#include "support/has_text.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Tests installing packages through yum with one binary that plays two parts. A YumSandbox test
// writes the fakes and the release files into the sandbox's upper layer, then RunChild starts this
// same binary inside, filtered to one YumSandboxChild test and marked by an environment variable.
// The child half calls the install code, and the parent afterwards checks the exit status, the
// error output and the calls the fakes recorded. The SetUp of either fixture skips the half that
// does not belong to the current process, so a plain run executes the parents alone.
constexpr char kChildVariable[] = "MV_YUM_SANDBOX_CHILD";

// The presence of the variable decides, not its value.
bool InChild() { return std::getenv(kChildVariable) != nullptr; }

using test_support::Has;

// The fake yum: "info" describes gcc, an install prints its output (the script's), and
// "--bystander" only waits, as a yum of someone else would.
void InstallFakes(const std::string& state, const std::string& installScript) {
  // The shell takes the first pattern that fits, so "-C info gcc" ends in the info branch, and an
  // install whose arguments contained "info" would land there too.
  test_support::InstallFake(
      state, {"/usr/bin/yum", 0, "",
              "case \"$*\" in\n"
              "  --bystander) exec sleep 30 ;;\n"
              "  *info*) printf 'Available Packages\\nName : gcc\\nVersion : 4.8.5\\n'; exit 0 ;;\n"
              "  *install*) " +
                  installScript +
                  " ;;\n"
                  "esac"});
  // The fake fails by default, which means "not installed". For "-q installed-pkg" the second
  // argument matches and the script exits with 0 instead.
  test_support::InstallFake(state, {"/usr/bin/rpm", 1, "", "[ \"$2\" = installed-pkg ] && exit 0"});
  test_support::WriteFileText(test_support::SandboxUpper(state) + "/etc/redhat-release",
                              "CentOS Linux release 7.9.2009 (Core)\n");
}

test_support::SandboxResult RunChild(const test_support::TempDir& state, const std::string& name) {
  test_support::SandboxOptions options;
  // The fixed PATH makes plain command names resolve to the fakes in /usr/bin, whatever the
  // caller's environment looks like.
  options.environment = {std::string(kChildVariable) + "=1",
                         "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"};
  options.hidden = test_support::SetupProgramStatePaths();
  // The link is resolved in the parent, because /proc/self/exe names whichever process reads it.
  // The filter must match a YumSandboxChild test by name.
  return test_support::RunInSandbox(
      state.path(),
      {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=YumSandboxChild." + name},
      options);
}

class YumSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (InChild()) GTEST_SKIP() << "the parent half";
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  }
  test_support::TempDir state_;
};

class YumSandboxChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InChild()) GTEST_SKIP() << "run by YumSandbox";
    // Stops the child here if the release file did not lead to a system that installs through yum,
    // so that a wrong detection is not mistaken for an install failure.
    ASSERT_STREQ(GetDetectedSystemName(), "rhel7");
    ASSERT_TRUE(TestDefConfigFlag(LV_USE_YUM_INSTALL));
  }
};

class NoProgress final : public rpmProgress {
 public:
  void StartItem(std::uint64_t, const char*, const char*) override {}
  void Update(std::uint64_t, std::uint64_t) override {}
};

TEST_F(YumSandboxChild, InstallPackages) {
  test_support::CapturedLog log;
  // The rpm query succeeds for this package, so yum is not started, and the consent checked next
  // has not been given yet.
  EXPECT_TRUE(InstallPackageViaYum("installed-pkg", ""));
  EXPECT_FALSE(HasYumConsent()) << "an installed package is not asked about";
  EXPECT_TRUE(InstallPackageViaYum("gcc", ""));
  // The first argument is the name rpm is asked for, and the second is the exact version handed to
  // yum in its place. An empty second argument, as for gcc, makes yum install by name.
  EXPECT_TRUE(InstallPackageViaYum("kernel-devel", "kernel-devel-3.10.0-1160.el7.x86_64"));
  EXPECT_TRUE(Has(log.Text(),
                  ":Installing gcc package using YUM, trying to run command: LANG=C "
                  "yum -y --setopt=skip_if_unavailable=True install 'gcc' 2>&1\n"))
      << log.Text();
  EXPECT_TRUE(Has(log.Text(), ":installed-pkg package detected\n"));
}

TEST_F(YumSandbox, TheFakeYumGetsTheInstallArgumentsAndTheNoticeComesOnce) {
  InstallFakes(state_.path(), "echo Complete!");
  const test_support::SandboxResult run = RunChild(state_, "InstallPackages");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(test_support::FakeCalls(run, "rpm"),
            (Lines{"-q installed-pkg", "-q gcc", "-q kernel-devel"}));
  // The shell strips the quotes that the logged command has around 'gcc', so the fake receives the
  // bare word.
  EXPECT_EQ(test_support::FakeCalls(run, "yum"),
            (Lines{"-y --setopt=skip_if_unavailable=True install gcc",
                   "-y --setopt=skip_if_unavailable=True install "
                   "kernel-devel-3.10.0-1160.el7.x86_64"}));
  // Two packages went through yum but the notice appears once, and nothing else may be written to
  // the error output.
  EXPECT_EQ(run.err, "Trying to install the required packages by using YUM.\n");
}

bool StillRunning(int pid) {
  int status = 0;
  // With WNOHANG a result of 0 means the child has not changed state. This works for direct
  // children only, and a child that has ended is reaped by the call.
  return waitpid(pid, &status, WNOHANG) == 0;
}

// A process that is gone or only waits to be reaped (not ours to wait for).
bool Ended(const std::string& pid) {
  // 50 rounds of 100 ms give the process about 5 seconds to disappear.
  for (int i = 0; i < 50; ++i) {
    const std::string stat = test_support::ReadFileText("/proc/" + pid + "/stat");
    // The command name stands in parentheses and may contain a closing one itself, so the last one
    // marks its end. In "123 (sleep) Z 1" the four characters from there are ") Z ", the state of
    // a zombie.
    const std::size_t close = stat.rfind(')');
    if (stat.empty() || (close != std::string::npos && stat.compare(close, 4, ") Z ") == 0)) {
      return true;
    }
    usleep(100000);
  }
  return false;
}

// Another yum of the machine, ended when the test ends.
struct Bystander {
  // The exec makes the shell turn into the fake yum, so the pid held here is that of the yum and
  // not of a shell around it.
  Bystander()
      : command(Common::CommandRunner::Current().Start("exec /usr/bin/yum --bystander", {})) {}
  ~Bystander() {
    // Waits only if the signal could be sent; otherwise the wait might last as long as the 30
    // second sleep.
    if (command && command->Signal(SIGKILL)) command->Wait();
  }
  std::unique_ptr<Common::RunningCommand> command;
};

TEST_F(YumSandboxChild, MirrorFails) {
  // Started before the install, so that a second yum is alive at the moment the first one is
  // killed.
  Bystander bystander;
  ASSERT_TRUE(bystander.command);
  std::unique_ptr<Package> gcc = CreatePackageYUM("gcc", kYumSpecName, nullptr);
  NoProgress progress;
  InstallMethodYUM method;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(method.Install(gcc.get(), &progress, nullptr), YumError);
  // The fake waits for a child that sleeps 30 seconds, so finishing within 20 shows that it was
  // killed and not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20))
      << "yum and what it started were killed";
  EXPECT_TRUE(StillRunning(bystander.command->Pid())) << "another yum is left alone";
  // The fake's script wrote the pid of its background sleep here with echo, which adds the newline
  // removed below.
  std::string child = test_support::ReadFileText("/mvtest/yum-child");
  while (!child.empty() && child.back() == '\n') child.pop_back();
  // Without a pid the check that follows would prove nothing.
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(Ended(child)) << "what yum started went with it";
}

// The fake notes its child's pid before printing the timeout, because it may be killed as soon as
// the mirror lines are seen. The final wait keeps it from exiting by itself.
TEST_F(YumSandbox, ASkippedMirrorKillsOnlyTheYumItStarted) {
  // The yum starts a child of its own before it prints.
  InstallFakes(state_.path(),
               "sleep 30 & echo $! >/mvtest/yum-child; "
               "echo 'http://mirror.example.org/centos/7/os/x86_64/repodata/repomd.xml: "
               "[Errno 12] Timeout'; echo 'Trying other mirror.'; wait");
  // The failure text takes the system's name and version from this file, while detection still
  // follows /etc/redhat-release: the child's SetUp insists on rhel7.
  test_support::WriteFileText(test_support::SandboxUpper(state_.path()) + "/etc/os-release",
                              "NAME=\"AlmaLinux\"\nALMALINUX_MANTISBT_PROJECT_VERSION=\"9.1\"\n");
  const test_support::SandboxResult run = RunChild(state_, "MirrorFails");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The host in the second line is cut out of the URL that the fake printed.
  EXPECT_EQ(run.err,
            "Trying to install the required packages by using YUM.\n"
            "YUM has failed to access the repository at mirror.example.org.\n"
            "Failed to install the required package 'gcc' by using YUM. This AlmaLinux version "
            "'9.1' is deprecated, please upgrade to the latest version to try.\n");
  // The bystander records its call while the child goes on: the order is not fixed.
  Lines calls = test_support::FakeCalls(run, "yum");
  std::sort(calls.begin(), calls.end());
  // Sorted by character code, where '-' comes before 'C' and 'C' before 'y'.
  EXPECT_EQ(calls, (Lines{"--bystander", "-C info gcc",
                          "-y --setopt=skip_if_unavailable=True install gcc"}));
}

}  // namespace
