// The engine with the real rpm, as root inside the overlay sandbox: the engine's test
// packages committed and removed through the custom database and the system's, with a
// registry entry and the three kinds of custom file; the uninstall record; capabilities and
// versions; a database planted by another account. Every write lands in the sandbox's state
// directory; the machine stays untouched.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLog = "/var/log/mvtest-engine.log";
constexpr const char* kScriptlets = "/var/tmp/mvtest-scriptlets.log";
constexpr const char* kUninstallDir = "/usr/lib/Tolvane/KeepAndMend/uninstall";
constexpr const char* kDb = "/var/lib/Tolvane/.rpmdb";
constexpr const char* kPrefix = "LD_LIBRARY_PATH=\"${TOLVANE_SAVED_LD_LIBRARY_PATH:-}\" ";

std::string RootHome() {
  const passwd* root = getpwuid(0);
  return root != nullptr && root->pw_dir != nullptr ? root->pw_dir : "/root";
}

// One sandbox per test: the host's rpm databases, product directories, registry and logs
// hidden, the engine's packages and the probe at hand.
class EngineSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  }

  test_support::SandboxResult Run(const std::string& body,
                                  std::vector<std::string> environment = {}) {
    test_support::SandboxOptions options;
    options.hidden = test_support::SetupProgramStatePaths();
    for (const char* path : {"/var/lib/Tolvane", "/usr/lib/Tolvane", "/etc/Tolvane", kLog,
                             kScriptlets, "/home/mallory"}) {
      options.hidden.push_back(path);
    }
    // rpm's own database is below the home directory of whoever runs it.
    options.hidden.push_back(RootHome() + "/.rpmdb");
    if (const char* home = std::getenv("HOME"))
      options.hidden.push_back(std::string(home) + "/.rpmdb");
    options.environment = std::move(environment);
    const std::string script = std::string("set -eu\nP=") + MV_ENGINE_PROBE +
                               "\nR=" + MV_ENGINE_RPMS + "\nB=" + MV_TEST_BUNDLE + "\n" +
                               "bundle() { (cd \"$R\" && zip -q -0 /tmp/bundle.zip $@); }\n" + body;
    return test_support::RunInSandbox(state_.path(), {"/bin/bash", "-c", script}, options);
  }
  static std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = text.substr(start, end - start);
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
  }
  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  test_support::TempDir state_;
};

TEST_F(EngineSandbox, CommitsAndRemovesAChainThroughTheCustomDatabase) {
  // The uninstaller is copied from a setup program whose .comment is marked for exclusion,
  // so the copy's resource archive lies elsewhere than in its source.
  const std::string marked = test_support::SandboxUpper(state_.path()) + "/opt/mvtest/setup";
  fs::create_directories(fs::path(marked).parent_path());
  const std::string objcopy = std::string(MV_OBJCOPY) + " --set-section-flags .comment=exclude " +
                              MV_SETUP_PROGRAM + " " + marked;
  ASSERT_EQ(std::system(objcopy.c_str()), 0);
  const test_support::SandboxResult run =
      Run("bundle chain-a-*.rpm chain-b-*.rpm chain-c-*.rpm\n"
          "$P commit /tmp/bundle.zip chain-a\n"
          "rpm -qa --dbpath /var/lib/Tolvane/.rpmdb --qf '%{NAME}\\n' | sort > /tmp/installed\n"
          "U=/usr/lib/Tolvane/KeepAndMend/uninstall\n"
          "ls \"$U\" > /tmp/placed\n"
          "\"$U/uninstall-bin\" --components-list > /tmp/components 2>&1 || true\n"
          "/opt/mvtest/setup --components-list > /tmp/components.expected 2>&1 || true\n"
          "cp \"$U/uninstall.xml\" /tmp/record\n"
          "$P remove\n"
          "rpm -qa --dbpath /var/lib/Tolvane/.rpmdb > /tmp/after\n",
          {"MV_PROBE_EXEC=/opt/mvtest/setup"});
  ASSERT_EQ(run.status, 0) << run.out << run.err << run.File(kLog);
  const std::string log = run.File(kLog);
  EXPECT_TRUE(Has(log, ":Will use custom RPM DB\n"));
  const std::vector<std::string> installs = Lines(run.out, "item ");
  EXPECT_EQ(installs, (std::vector<std::string>{"item chain-c-1.0-1", "item chain-b-1.0-1",
                                                "item chain-a-1.0-1"}));
  for (const char* name : {"chain-a", "chain-b", "chain-c"}) {
    EXPECT_TRUE(Has(log, std::string(":Running '") + kPrefix +
                             "rpm -U --percent --force --force-debian --nodeps --nopostun "
                             "'/var/tmp/RPMS.") &&
                Has(log, std::string("/") + name + "-1.0-1.noarch.rpm' --dbpath " + kDb + "':\n"))
        << name;
  }
  EXPECT_TRUE(Has(run.out, "progress 100\n"));
  EXPECT_EQ(Lines(run.File(kScriptlets), "post"),
            (std::vector<std::string>{"post chain-c", "post chain-b", "post chain-a",
                                      "postun chain-a", "postun chain-b", "postun chain-c"}));
  EXPECT_EQ(Lines(run.File(kScriptlets), "preun"),
            (std::vector<std::string>{"preun chain-a", "preun chain-b", "preun chain-c"}));
  EXPECT_EQ(run.File("/tmp/installed"), "chain-a\nchain-b\nchain-c\n");
  EXPECT_EQ(run.File("/tmp/after"), "") << "the removal empties the database";

  // What the commit placed and recorded.
  EXPECT_EQ(run.File("/tmp/placed"), "uninstall-bin\nuninstall.conf\nuninstall.xml\n");
  EXPECT_EQ(run.File("/tmp/components"), run.File("/tmp/components.expected"));
  EXPECT_FALSE(run.File("/tmp/components").empty());
  EXPECT_TRUE(Has(run.File("/etc/Tolvane/Test.config"), "\"/var/lib/Tolvane/Data\""))
      << run.File("/etc/Tolvane/Test.config");
  const std::string record = run.File("/tmp/record");
  const std::size_t a = record.find("<package name=\"chain-a\"");
  const std::size_t b = record.find("<package name=\"chain-b\"");
  const std::size_t c = record.find("<package name=\"chain-c\"");
  EXPECT_TRUE(a != std::string::npos && a < b && b < c) << record;
  EXPECT_TRUE(Has(record, "<dependency name=\"chain-b\" />"));
  EXPECT_TRUE(Has(
      record, std::string("<custom-file dir=\"") + kUninstallDir + "\" name=\"uninstall-bin\" />"));
  EXPECT_FALSE(Has(record, "reg-value"));
  // The removal took the custom files and their directory.
  EXPECT_FALSE(run.Exists(kUninstallDir));
}

TEST_F(EngineSandbox, InstallsACycleAndASharedRequirementOnceEach) {
  const test_support::SandboxResult run =
      Run("bundle cycle-*.rpm pair-*.rpm\n$P commit /tmp/bundle.zip cycle-a pair-x pair-y\n");
  ASSERT_EQ(run.status, 0) << run.out << run.File(kLog);
  EXPECT_EQ(Lines(run.File(kScriptlets), "post"),
            (std::vector<std::string>{"post cycle-b", "post cycle-a", "post pair-base",
                                      "post pair-x", "post pair-y"}));
}

TEST_F(EngineSandbox, AFailingPreScriptletRaisesWithWhatRpmSaid) {
  const test_support::SandboxResult run =
      Run("bundle fails-pre-*.rpm\n$P commit /tmp/bundle.zip fails-pre || echo \"exit $?\"\n");
  EXPECT_TRUE(Has(run.out, "TransactionError:\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "fails-pre: this system is not supported\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "%prein(fails-pre-1.0-1.noarch) scriptlet failed")) << run.out;
  EXPECT_TRUE(Has(run.out, "exit 3\n"));
  EXPECT_TRUE(Has(run.File(kLog), ":finished with exit code 256\n"));
  EXPECT_FALSE(run.Exists(std::string(kUninstallDir) + "/uninstall.xml"));
}

TEST_F(EngineSandbox, AForcedSystemDatabaseKeepsRpmsDependencyCheck) {
  const test_support::SandboxResult run =
      Run("cd \"$R\" && rpm -U --nodeps tolvane-test-base-*.rpm old-tool-*.rpm 2>/dev/null\n"
          "bundle new-tool-*.rpm\n"
          "$P commit /tmp/bundle.zip new-tool\n"
          "rpm -qa --qf '%{NAME}\\n' | sort > /tmp/installed\n",
          {"MV_PROBE_FORCE_SYSTEM_DB=1"});
  ASSERT_EQ(run.status, 0) << run.out << run.File(kLog);
  const std::string log = run.File(kLog);
  EXPECT_TRUE(Has(log, ":System RPM DB usage forced, bypassing checks.\n"));
  EXPECT_TRUE(Has(log, ":Will use system RPM DB\n"));
  EXPECT_TRUE(Has(log, std::string(":Running '") + kPrefix + "rpm -e 'old-tool'':\n"));
  EXPECT_TRUE(Has(log, std::string(":Running '") + kPrefix +
                           "rpm -U --percent --force   --nopostun '/var/tmp/RPMS."));
  EXPECT_FALSE(Has(log, "--nodeps")) << log;
  EXPECT_FALSE(Has(log, "--dbpath"));
  EXPECT_EQ(run.File("/tmp/installed"), "new-tool\ntolvane-test-base\n");
  EXPECT_EQ(Lines(run.File(kScriptlets), "post"),
            (std::vector<std::string>{"post old-tool", "postun old-tool", "post new-tool"}));
}

TEST_F(EngineSandbox, AnswersCapabilitiesAndVersions) {
  test_support::InstallFake(state_.path(),
                            {"/usr/local/bin/rpm", 0, "", "exec /usr/bin/rpm \"$@\""});
  const test_support::SandboxResult run =
      Run("mkdir -p /var/lib/Tolvane\n"
          "cd \"$R\" && /usr/bin/rpm -i --nodeps --dbpath /var/lib/Tolvane/.rpmdb multi-1.0-*.rpm "
          "multi-2.0-*.rpm 2>/dev/null\n"
          "rm -rf /mvtest/calls\n"
          "$P installed bash 'libc.so.6()(64bit)' no-such-thing\n"
          "$P versions multi\n"
          "/usr/bin/rpm -q --qf '%{VERSION}\\n' multi --dbpath /var/lib/Tolvane/.rpmdb >&2\n");
  ASSERT_EQ(run.status, 0) << run.out << run.File(kLog);
  EXPECT_EQ(run.out, "bash yes\nlibc.so.6()(64bit) yes\nno-such-thing no\n" + run.err);
  EXPECT_EQ(Lines(run.err, "1.0").size() + Lines(run.err, "2.0").size(), 2u)
      << "both, in rpm's order";
  bool askedForBash = false;
  bool askedForOther = false;
  for (const std::string& call : test_support::FakeCalls(run, "rpm")) {
    askedForBash = askedForBash || Has(call, "bash");
    askedForOther = askedForOther || Has(call, "no-such-thing");
  }
  EXPECT_FALSE(askedForBash) << "base-system capabilities need no rpm";
  EXPECT_TRUE(askedForOther);
}

TEST_F(EngineSandbox, TakesRootsDatabaseAndNotOnePlantedByAUser) {
  const test_support::SandboxResult run =
      Run("echo 'mallory:x:4242:4242::/home/mallory:/bin/sh' >> /etc/passwd\n"
          "A=$(ls \"$B\"/KeepAndMendAgent-*.rpm)\n"
          "rpm -i --justdb --nodeps --dbpath /home/mallory/.rpmdb \"$A\" 2>/dev/null\n"
          "chown -R 4242:4242 /home/mallory\n"
          "rpm -i --justdb --nodeps --dbpath " +
          RootHome() +
          "/.rpmdb \"$A\" 2>/dev/null\n"
          "$P prepare\n"
          "rpm -q -f /usr/lib/Tolvane --dbpath /var/lib/Tolvane/.rpmdb --qf '%{NAME}\\n'\n"
          "stat -c %u /var/lib/Tolvane/.rpmdb\n");
  ASSERT_EQ(run.status, 0) << run.out << run.File(kLog);
  const std::string log = run.File(kLog);
  EXPECT_TRUE(Has(log, "RPM DB in /home/mallory/.rpmdb is not a directory of root")) << log;
  EXPECT_TRUE(Has(log, ":RPM DB was found in " + RootHome() + " directory.\n")) << log;
  EXPECT_TRUE(Has(log, ":RPM DB successfully copied to /var/lib/Tolvane.\n")) << log;
  EXPECT_EQ(run.out, "KeepAndMendAgent\n0\n");
}

}  // namespace
