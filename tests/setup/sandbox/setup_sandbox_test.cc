// Support routines, product files, services and the build tool checks at their real places,
// run by this test binary inside the overlay sandbox: real init scripts, links and registry
// files, fake systemctl, ufw, groupadd, openssl and gcc recording their calls, hidden gcc
// and make, and the real two-second pauses. Each parent test prepares the sandbox, runs its child
// half there and inspects what it left; the machine stays untouched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/registry/reg_helpers.h"
#include "core/processor/processor_string.h"
#include "run/checks/build_tools.h"
#include "run/detect/system_detect.h"
#include "run/detect/system_detect_override.h"
#include "run/errors/installer_error.h"
#include "run/support/components.h"
#include "run/support/install_fakes.h"
#include "run/sysfacts/system_facts.h"
#include "run/util/setup_utils.h"
#include "setup/install/component_files.h"
#include "setup/install/machine_setup.h"
#include "setup/services/service_control.h"
#include "setup/summary/run_state.h"
#include "support/captured_log.h"
#include "support/has_text.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Exercises setup routines that use fixed system paths by starting this same test binary again
// inside an overlay. A SetupSandbox test plants fakes and files in the upper layer and calls
// RunChild, which sets the variable below and filters for one SetupSandboxChild test. That
// variable decides which half skips itself, so child tests do not touch the machine in an ordinary
// run. Assertions made in the child reach the parent only through the exit status, which is why
// each parent checks it first and prints the child's output. The parent then examines recorded
// fake calls and the files left in the upper layer.
constexpr char kChildVariable[] = "MV_SETUP_SANDBOX_CHILD";
constexpr char kCommonDir[] = "/usr/lib/Tolvane/KeepAndMend/Common";
// The order matters to the OpenSSL test: Common is made to fail first, and HPS must then be
// untouched. The number of entries also enters the count of openssl calls expected there.
const char* const kComponentDirs[] = {kCommonDir, "/usr/lib/Tolvane/HPS",
                                      "/usr/lib/Tolvane/RemoteInstall", "/opt/tolvane/lib"};

bool InChild() { return std::getenv(kChildVariable) != nullptr; }

// access() follows links, so a link whose target is missing counts as absent. LinkTarget reads the
// link itself.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The error_code overload does not throw for a missing path or an ordinary file; the marker text
// then appears in the failed comparison.
std::string LinkTarget(const std::string& path) {
  std::error_code error;
  const fs::path target = fs::read_symlink(path, error);
  return error ? "<no link>" : target.string();
}

using test_support::Has;

// Runs the child test `name` in a sandbox over `state`.
test_support::SandboxResult RunChild(const test_support::TempDir& state, const std::string& name,
                                     test_support::SandboxOptions options = {}) {
  // The options are a copy, so these additions stay within this call and the caller's own entries
  // are kept.
  options.environment.push_back(std::string(kChildVariable) + "=1");
  // A fixed PATH makes lookup independent of the caller's shell. /usr/local/bin stands before
  // /usr/bin, so a fake gcc placed there is found ahead of the real one.
  options.environment.push_back(
      "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
  // Hides the listed setup state in addition to the caller's paths, so the outcome does not depend
  // on what the machine already holds.
  for (const std::string& path : test_support::SetupProgramStatePaths()) {
    options.hidden.push_back(path);
  }
  // The link is resolved here, in the parent, because /proc/self/exe names whichever process reads
  // it. The filter must match the child test's name exactly; a parent and its child may be named
  // differently.
  return test_support::RunInSandbox(
      state.path(),
      {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=SetupSandboxChild." + name},
      options);
}

class SetupSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps a parent from starting a sandbox within the sandbox, should the filter ever select it
    // there.
    if (InChild()) GTEST_SKIP() << "the parent half";
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  }
  // Maps an absolute path inside the sandbox to its place in the upper layer on the host. The path
  // needs its leading slash, since the two strings are simply joined.
  std::string Upper(const std::string& path) const {
    return test_support::SandboxUpper(state_.path()) + path;
  }
  // Fresh for each test and alive until the test ends, so the upper layer can still be read after
  // the child has exited.
  test_support::TempDir state_;
};

class SetupSandboxChild : public ::testing::Test {
 protected:
  void SetUp() override {
    // This guard protects the host: without it a plain run of the binary would start services and
    // write product files on the real machine.
    if (!InChild()) GTEST_SKIP() << "run by SetupSandbox";
  }
};

// Services: one init script, two units, a fake systemctl whose status of tolvane_qovra fails.
const char* const kServiceNames[] = {"ostrel",
                                     "tolvane_schedule",
                                     "tolvane_agent",
                                     "tolvane_depotserver",
                                     "tolvane_qovra",
                                     "tolvane_rsm",
                                     "rescue-updater",
                                     "harbor-protect-service",
                                     "thp-update-controller"};

TEST_F(SetupSandboxChild, Services) {
  test_support::TempDir none;
  // Both table lists point to files that are never created, so the firewall answer below comes
  // from the fake tools and not from the host's kernel.
  test_support::ScopedSystemPath v4(Common::SystemPath::kIpTablesNames, none.File("v4"));
  test_support::ScopedSystemPath v6(Common::SystemPath::kIp6TablesNames, none.File("v6"));
  // Three pauses of 2000 ms make 6000 ms; the limit of 5900 leaves 100 ms of margin.
  const auto start = std::chrono::steady_clock::now();
  StartServicesAndCheckEnvironment();
  // Three services have a script or a unit, each checked two seconds after its start.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5900));
  // All bits but 0x20 stay set, giving 0xFFFFFFDF. The one service whose status check fails is
  // tolvane_qovra; services without a script or unit clear nothing.
  EXPECT_EQ(InstallStatus, 0xFFFFFFFFu & ~0x20u);
  EXPECT_TRUE(RunSummaryFlags().firewallDetected);
  EXPECT_FALSE(RunSummaryFlags().r1softDetected);
  // The three stops take different ways: tolvane_agent goes through its init script,
  // thp-update-controller reaches systemctl although it has no unit here, and tolvane_rsm, which
  // has neither script nor unit, causes no call. The parent compares the recorded calls.
  StopService("tolvane_agent");
  StopService("thp-update-controller");
  StopService("tolvane_rsm");
  // Init function libraries of some distributions pass a script's call on to systemctl unless this
  // variable is set. It is still set after the services are handled.
  EXPECT_STREQ(std::getenv("SYSTEMCTL_SKIP_REDIRECT"), "1");
}

TEST_F(SetupSandbox, Services) {
  test_support::InstallFake(state_.path(), {"/etc/init.d/tolvane_agent", 0, "", ""});
  // The extra shell line exits with 3 for that one query only; other calls end with the given
  // status of 0.
  test_support::InstallFake(
      state_.path(),
      {"/usr/bin/systemctl", 0, "", "[ \"$1 $2\" = 'status tolvane_qovra.service' ] && exit 3"});
  test_support::InstallFake(state_.path(), {"/usr/sbin/ufw", 0, "Status: active\n", ""});
  // An empty unit file is enough, because systemctl is a fake and nothing parses the unit.
  test_support::WriteFileText(Upper("/etc/systemd/system/ostrel.service"), "");
  test_support::WriteFileText(Upper("/etc/systemd/system/tolvane_qovra.service"), "");
  test_support::SandboxOptions options;
  // Hides the host's scripts and units except at the planted places. That leaves tolvane_agent
  // with a script only, ostrel and tolvane_qovra with a unit only, and the other six services with
  // neither.
  for (const char* name : kServiceNames) {
    if (std::string(name) != "tolvane_agent")
      options.hidden.push_back(std::string("/etc/init.d/") + name);
    if (std::string(name) != "ostrel" && std::string(name) != "tolvane_qovra") {
      options.hidden.push_back(std::string("/etc/systemd/system/") + name + ".service");
    }
  }
  // Hidden so that the child's expectation of no r1soft holds on a machine that has it.
  options.hidden.push_back("/usr/sbin/r1soft");
  const test_support::SandboxResult run = RunChild(state_, "Services", options);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // Order counts: each start is followed by its status query, and the firewalld query falls
  // between the two services. tolvane_agent is missing because its script is used instead.
  EXPECT_EQ(test_support::FakeCalls(run, "systemctl"),
            (Lines{"start ostrel.service", "status ostrel.service", "status firewalld.service",
                   "start tolvane_qovra.service", "status tolvane_qovra.service",
                   "stop thp-update-controller.service"}));
  EXPECT_EQ(test_support::FakeCalls(run, "tolvane_agent"), (Lines{"start", "status", "stop"}));
  EXPECT_EQ(test_support::FakeCalls(run, "ufw"), Lines{"status"});
}

TEST_F(SetupSandboxChild, ProductGroup) {
  std::string output;
  EXPECT_TRUE(CreateProductGroup(output));
}

TEST_F(SetupSandbox, TheProductGroupToolGetsNoLibraryEnvironment) {
  // The fake writes the LD_ variables it receives to a file. The shell creates that file even when
  // grep matches nothing.
  test_support::InstallFake(state_.path(),
                            {"/usr/sbin/groupadd", 0, "", "env | grep '^LD_' > /mvtest/ld_env"});
  test_support::SandboxOptions options;
  // LD_PRELOAD is set but empty, and env would still print it, so the variables have to be removed
  // and not merely blanked.
  options.environment = {"LD_LIBRARY_PATH=/opt/nowhere", "LD_PRELOAD="};
  const test_support::SandboxResult run = RunChild(state_, "ProductGroup", options);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(test_support::FakeCalls(run, "groupadd"), Lines{"-f tolvane"});
  // Existence shows that the fake ran; only then does empty text mean that no LD_ variable reached
  // it.
  EXPECT_TRUE(run.Exists("/mvtest/ld_env"));
  EXPECT_EQ(run.File("/mvtest/ld_env"), "");
}

// OpenSSL: a fake openssl in every component directory; it fails in the first one while
// /mvtest/fail exists.
TEST_F(SetupSandboxChild, OpenSsl) {
  test_support::CapturedLog log;
  fs::create_directories("/mvtest");
  // The marker is made inside the sandbox, so one child process can go through the failure first
  // and the success afterwards.
  std::ofstream("/mvtest/fail").close();
  try {
    SetupOpenSslForComponents(true);
    // Reached only if the call returns normally, which would mean that the failing openssl went
    // unnoticed.
    ADD_FAILURE() << "no FatalError";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.Descr(), "Failed to initialize fips mode. Return code: 50987009");
  }
  EXPECT_FALSE(Exists(std::string(kCommonDir) + "/openssl.cnf")) << "the failed link is removed";
  EXPECT_FALSE(Exists("/usr/lib/Tolvane/HPS/openssl.cnf")) << "later directories are left";
  EXPECT_TRUE(Has(log.Text(), ":An attempt to enable FIPS mode for the module \"" +
                                  std::string(kCommonDir) + "\" has failed.\n"));
  EXPECT_TRUE(Has(log.Text(), ":Error was thrown from RunFipsInstall:\n"));
  EXPECT_TRUE(Has(log.Text(), "The installation of the FIPS provider failed."));

  // With the marker gone the same call succeeds, which also shows that a failed attempt leaves
  // nothing behind that blocks a retry.
  std::remove("/mvtest/fail");
  SetupOpenSslForComponents(true);
  for (const char* dir : kComponentDirs) {
    EXPECT_EQ(LinkTarget(std::string(dir) + "/openssl.cnf"),
              std::string(dir) + "/openssl_fips.cnf");
  }
  EXPECT_TRUE(
      Has(log.Text(), ":FIPS mode has enabled successfully for module \"/opt/tolvane/lib\".\n"));
  EXPECT_TRUE(Has(log.Text(),
                  ":Command: \"\"/opt/tolvane/lib/openssl\" fipsinstall "
                  "-self_test_oninstall -module \"/opt/tolvane/lib/fips.so\" -out "
                  "\"/opt/tolvane/lib/fipsmodule.cnf\"\" was executed with result: "
                  "\"0\". Output: \"provider installed\n\".\n"));
  Common::String stored;
  // The returned error is false on success, so this asserts that the value could be read before it
  // is compared.
  ASSERT_FALSE(Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tolvane\\Global",
                                         u"EnableFipsComplianceMode", stored));
  EXPECT_EQ(stored, u"1");

  // Switching the mode off comes last: the parent expects the non-FIPS links and a stored 0, so
  // both must replace what the call before left.
  SetupOpenSslForComponents(false);
}

TEST_F(SetupSandbox, OpenSslLinksPerComponentAndTheStoredMode) {
  for (const char* dir : kComponentDirs) {
    fs::create_directories(Upper(dir));
    // The fake fails only when its working directory is Common and the marker exists. The $PWD
    // test therefore also relies on openssl being run from the component's own directory.
    test_support::InstallFake(state_.path(),
                              {std::string(dir) + "/openssl", 0, "provider installed\n",
                               "[ \"$PWD\" = " + std::string(kCommonDir) +
                                   " ] && [ -e /mvtest/fail ] && "
                                   "{ echo self-test failed; exit 1; }"});
  }
  test_support::SandboxOptions options;
  // Hides the machine's registry files, so the stored mode can only come from this run.
  options.hidden = {"/etc/Tolvane"};
  const test_support::SandboxResult run = RunChild(state_, "OpenSsl", options);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  for (const char* dir : kComponentDirs) {
    EXPECT_EQ(LinkTarget(run.UpperPath(std::string(dir) + "/openssl.cnf")),
              std::string(dir) + "/openssl_nofips.cnf");
  }
  // The first attempt stops after one call in Common, the second makes one call in each of the
  // four directories, and switching the mode off makes none: 1 + 4 + 0 = 5.
  EXPECT_EQ(test_support::FakeCalls(run, "openssl").size(), 5u) << "one failure, four successes";
  EXPECT_TRUE(Has(run.File("/etc/Tolvane/Global.config"),
                  "<value name=\"EnableFipsComplianceMode\" type=\"TString\">\"0\"</value>"));
}

TEST_F(SetupSandboxChild, VirtuozzoLinks) {
  test_support::CapturedLog log;
  const std::string library = std::string(kCommonDir) + "/libpcs_io.so";
  // The library is absent at first, so this call may only log. The second call, after an empty
  // file is created, makes the link.
  LinkPcsLibraries("7");
  EXPECT_TRUE(
      Has(log.Text(), ":No " + library + " file, symlink for libprlcommon is not required\n"));
  EXPECT_FALSE(Exists(library + ".7"));
  std::ofstream(library).close();
  LinkPcsLibraries("7");
  // The argument becomes the suffix, giving libpcs_io.so.7. The target is a bare file name, so it
  // resolves within the link's own directory.
  EXPECT_EQ(LinkTarget(library + ".7"), "libpcs_io.so");
}

TEST_F(SetupSandbox, VirtuozzoLinksOnlyWhenTheLibraryIsThere) {
  // Only the directory is planted. The library has to be missing when the child starts.
  fs::create_directories(Upper(kCommonDir));
  const test_support::SandboxResult run = RunChild(state_, "VirtuozzoLinks");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
}

TEST_F(SetupSandboxChild, FeatureDetection) {
  run_test::FakeUpgrade fresh;
  // Captures the fake by reference, so the failingCheck set near the end affects later calls.
  const auto detected = [&](const char* feature) { return IsAgentFeatureDetected(feature, fresh); };
  const auto touch = [](const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path).close();
  };
  EXPECT_FALSE(detected("PcsPlugin"));
  EXPECT_FALSE(detected("OraclePlugin"));
  EXPECT_FALSE(detected("ProxmoxPlugin"));
  touch("/usr/lib/Tolvane/PcsPlugin.reg");
  touch("/usr/lib/Tolvane/OraclePlugin.reg");
  // This plugin's file name carries the extra word Feature, unlike the other two.
  touch("/usr/lib/Tolvane/ProxmoxPluginFeature.reg");
  EXPECT_TRUE(detected("PcsPlugin"));
  EXPECT_TRUE(detected("OraclePlugin"));
  EXPECT_TRUE(detected("ProxmoxPlugin"));
  // Removes the first sign of the plugin, so that /etc/oratab alone has to bring the answer back.
  std::remove("/usr/lib/Tolvane/OraclePlugin.reg");
  EXPECT_FALSE(detected("OraclePlugin"));
  touch("/etc/oratab");
  EXPECT_TRUE(detected("OraclePlugin")) << "an Oracle installation";
  // /etc/oratab still exists here, so a false answer shows that the failing check outweighs the
  // file.
  fresh.failingCheck = {"OraclePlugin"};
  EXPECT_FALSE(detected("OraclePlugin")) << "the installed product's test comes first";
}

TEST_F(SetupSandbox, OptionalPluginsByTheirFiles) {
  test_support::SandboxOptions options;
  // Both places must look empty at the start, or the child's first three expectations would depend
  // on the host.
  options.hidden = {"/usr/lib/Tolvane", "/etc/oratab"};
  const test_support::SandboxResult run = RunChild(state_, "FeatureDetection", options);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The child created this file itself: a hidden path can be written anew, and the new file shows
  // in the result.
  EXPECT_TRUE(run.Exists("/etc/oratab"));
}

// Build tools: the compile check and the tool check through the real shell, against the
// running kernel's build tree (an empty fixture tree: the test source includes nothing).
std::string BuildTree() { return "/lib/modules/" + GetUnameRelease() + "/build"; }
// Where a fixture of the tree is written: /lib is a link to /usr/lib on this machine, and a
// directory "lib" in the upper layer would hide it.
std::string BuildTreeFixture() { return "/usr" + BuildTree() + "/include"; }

// Converts the UTF-16 message to UTF-8 so that it can be compared with plain literals.
std::string MessageOf(const Common::Error& error) {
  return Utf16ToUtf8String(error.Message().c_str());
}

TEST_F(SetupSandboxChild, MissingBuildTools) {
  EXPECT_EQ(MessageOf(check_build_dir()),
            "GCC is not installed on the system. Please install it manually.");
  EXPECT_EQ(MessageOf(check_package("make")),
            "Package 'make' is not installed. Please install it manually.");
  // The control case: perl is not hidden, so the check must return an empty error for a tool that
  // is present. The machine needs perl for this.
  EXPECT_FALSE(check_package("perl"));
}

TEST_F(SetupSandbox, WithoutGccOrMakeTheChecksNameWhatIsMissing) {
  // The include directory is present, so the message can be put down to the missing gcc and not to
  // a missing build tree.
  fs::create_directories(Upper(BuildTreeFixture()));
  test_support::SandboxOptions options;
  options.hidden = {"/usr/bin/gcc", "/usr/bin/make"};
  const test_support::SandboxResult run = RunChild(state_, "MissingBuildTools", options);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
}

TEST_F(SetupSandboxChild, CompilingBuildTree) {
  const Common::Error error = check_build_dir();
  EXPECT_FALSE(error) << GetErrorTextUtf8(error);
}

TEST_F(SetupSandbox, TheCompileCheckRunsGccOnTheBuildTreeAndCleansUp) {
  fs::create_directories(Upper(BuildTreeFixture()));
  // The fake exits with 0 but writes no test.o, so the check passes on the compiler's exit status
  // alone.
  test_support::InstallFake(state_.path(), {"/usr/local/bin/gcc", 0, "", ""});
  const test_support::SandboxResult run = RunChild(state_, "CompilingBuildTree");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const Lines calls = test_support::FakeCalls(run, "gcc");
  ASSERT_EQ(calls.size(), 1u);
  // The prefix "/tmp/mvsetup." has 13 characters and the random ending 6, hence 19. Were the
  // prefix absent, substr would throw and fail the test.
  const std::string dir = calls[0].substr(calls[0].find("/tmp/mvsetup."), 19);
  // Source and object must lie in the same temporary directory, and comparing the whole command
  // also catches an added or dropped flag.
  EXPECT_EQ(calls[0], "-c -I" + BuildTree() + "/include -DMODULE -D__KERNEL__ " + dir +
                          "/test.c -o " + dir + "/test.o");
  EXPECT_FALSE(run.Exists(dir)) << "removed after the compile";
}

}  // namespace
