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

#include "support/has_text.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::Has;

// Drives the engine probe with shell scripts in an overlay sandbox and judges it from outside: by
// the script's output, the rpm commands in the trace log, the lines in the scriptlets' log and the
// files left behind. EngineSandbox::Run puts the hidden paths and a shell preamble around the
// commands of a test. A test owns one state directory, so a later run in the same test finds what
// an earlier one installed. InstallerSandbox adds the older package set and fake host programs,
// and builds on that carry-over to upgrade, fail and uninstall in steps.
constexpr const char* kLog = "/var/log/mvtest-engine.log";
constexpr const char* kScriptlets = "/var/tmp/mvtest-scriptlets.log";
constexpr const char* kUninstallDir = "/usr/lib/Tolvane/KeepAndMend/uninstall";
constexpr const char* kDb = "/var/lib/Tolvane/.rpmdb";
// The trace shows a command before the shell expands it, so the variable stands here as literal
// text. The form with ":-" gives an empty value when the variable is unset.
constexpr const char* kPrefix = "LD_LIBRARY_PATH=\"${TOLVANE_SAVED_LD_LIBRARY_PATH:-}\" ";

// Asks the password database for user 0 instead of HOME, which may still name the home of the user
// who started the tests. Falls back to /root when there is no entry.
std::string RootHome() {
  const passwd* root = getpwuid(0);
  return root != nullptr && root->pw_dir != nullptr ? root->pw_dir : "/root";
}

// One sandbox per test: the host's rpm databases, product directories, registry and logs
// hidden, the engine's packages and the probe at hand.
class EngineSandbox : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, and InstallerSandbox inherits it.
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
    // HOME can differ from root's entry in the password database, so both databases are hidden. If
    // they are the same, the path is simply listed twice.
    if (const char* home = std::getenv("HOME"))
      options.hidden.push_back(std::string(home) + "/.rpmdb");
    options.environment = std::move(environment);
    // With -e a failing command ends the script with its status, so commands that may fail carry
    // an "||" branch. P is the probe, R the engine's test packages and B the current bundle's
    // directory. The bundle function leaves $@ unquoted on purpose: a pattern that matched nothing
    // where it was called is expanded after the cd, inside R. The subshell keeps the caller's
    // directory unchanged.
    const std::string script = std::string("set -eu\nP=") + MV_ENGINE_PROBE +
                               "\nR=" + MV_ENGINE_RPMS + "\nB=" + MV_TEST_BUNDLE + "\n" +
                               "bundle() { (cd \"$R\" && zip -q -0 /tmp/bundle.zip $@); }\n" + body;
    return test_support::RunInSandbox(state_.path(), {"/bin/bash", "-c", script}, options);
  }
  // Gives the lines that begin with the prefix, in their order; text after the last newline is
  // left out. The prefix need not end at a word: "post" also picks "postun chain-a", and the tests
  // use this to check both kinds of scriptlet in one sequence.
  static std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = text.substr(start, end - start);
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  // Holds all that the runs write. It lives as long as the test, which is what lets several runs
  // build on each other.
  test_support::TempDir state_;
};

TEST_F(EngineSandbox, CommitsAndRemovesAChainThroughTheCustomDatabase) {
  // The uninstaller is copied from a setup program whose .comment is marked for exclusion,
  // so the copy's resource archive lies elsewhere than in its source.
  const std::string marked = test_support::SandboxUpper(state_.path()) + "/opt/mvtest/setup";
  // The file is put into the sandbox's upper layer from outside, where the script sees it as
  // /opt/mvtest/setup.
  fs::create_directories(fs::path(marked).parent_path());
  const std::string objcopy = std::string(MV_OBJCOPY) + " --set-section-flags .comment=exclude " +
                              MV_SETUP_PROGRAM + " " + marked;
  ASSERT_EQ(std::system(objcopy.c_str()), 0);
  // Only chain-a is named; the engine has to find the other two. The copied uninstaller and its
  // source are both asked for their components, and "|| true" lets the script go on whatever they
  // return, since only their output is compared. The record is saved before the removal takes it
  // away.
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
  // Requirements come first: chain-a needs chain-b, which needs chain-c, so the order is c, b, a.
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
  // The prefix picks up the postun lines too. Installation runs c, b, a and removal a, b, c, so a
  // package goes before the one it needs.
  EXPECT_EQ(Lines(run.File(kScriptlets), "post"),
            (std::vector<std::string>{"post chain-c", "post chain-b", "post chain-a",
                                      "postun chain-a", "postun chain-b", "postun chain-c"}));
  EXPECT_EQ(Lines(run.File(kScriptlets), "preun"),
            (std::vector<std::string>{"preun chain-a", "preun chain-b", "preun chain-c"}));
  EXPECT_EQ(run.File("/tmp/installed"), "chain-a\nchain-b\nchain-c\n");
  EXPECT_EQ(run.File("/tmp/after"), "") << "the removal empties the database";

  // What the commit placed and recorded.
  EXPECT_EQ(run.File("/tmp/placed"), "uninstall-bin\nuninstall.conf\nuninstall.xml\n");
  // The copy can list its components only if it finds its resource archive, which moved when
  // .comment was dropped.
  EXPECT_EQ(run.File("/tmp/components"), run.File("/tmp/components.expected"));
  // Two empty outputs would also compare equal.
  EXPECT_FALSE(run.File("/tmp/components").empty());
  // The probe wrote the value as "[CommonAppDataFolder]Tolvane\Data": the placeholder became
  // /var/lib/ and the backslash a slash.
  EXPECT_TRUE(Has(run.File("/etc/Tolvane/Test.config"), "\"/var/lib/Tolvane/Data\""))
      << run.File("/etc/Tolvane/Test.config");
  const std::string record = run.File("/tmp/record");
  const std::size_t a = record.find("<package name=\"chain-a\"");
  const std::size_t b = record.find("<package name=\"chain-b\"");
  const std::size_t c = record.find("<package name=\"chain-c\"");
  // The record lists the packages in the reverse of the order they were installed in.
  EXPECT_TRUE(a != std::string::npos && a < b && b < c) << record;
  EXPECT_TRUE(Has(record, "<dependency name=\"chain-b\" />"));
  EXPECT_TRUE(Has(
      record, std::string("<custom-file dir=\"") + kUninstallDir + "\" name=\"uninstall-bin\" />"));
  // The registry entry was applied, as the check of Test.config shows, but the record does not
  // list it.
  EXPECT_FALSE(Has(record, "reg-value"));
  // The removal took the custom files and their directory.
  EXPECT_FALSE(run.Exists(kUninstallDir));
}

TEST_F(EngineSandbox, InstallsACycleAndASharedRequirementOnceEach) {
  // cycle-a and cycle-b need each other, so the search for requirements must stop at a package it
  // has already met. pair-x and pair-y share pair-base, which must be installed once and ahead of
  // both.
  const test_support::SandboxResult run =
      Run("bundle cycle-*.rpm pair-*.rpm\n$P commit /tmp/bundle.zip cycle-a pair-x pair-y\n");
  ASSERT_EQ(run.status, 0) << run.out << run.File(kLog);
  EXPECT_EQ(Lines(run.File(kScriptlets), "post"),
            (std::vector<std::string>{"post cycle-b", "post cycle-a", "post pair-base",
                                      "post pair-x", "post pair-y"}));
}

TEST_F(EngineSandbox, AFailingPreScriptletRaisesWithWhatRpmSaid) {
  // The "||" branch keeps the script alive under -e and prints the probe's exit code, which is 3
  // for a TransactionError.
  const test_support::SandboxResult run =
      Run("bundle fails-pre-*.rpm\n$P commit /tmp/bundle.zip fails-pre || echo \"exit $?\"\n");
  EXPECT_TRUE(Has(run.out, "TransactionError:\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "fails-pre: this system is not supported\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "%prein(fails-pre-1.0-1.noarch) scriptlet failed")) << run.out;
  EXPECT_TRUE(Has(run.out, "exit 3\n"));
  // This is the raw wait status, with the exit code in the second byte: rpm's exit code 1 shows as
  // 1 * 256 = 256.
  EXPECT_TRUE(Has(run.File(kLog), ":finished with exit code 256\n"));
  // The exception leaves the probe's commit before it gets to write the record.
  EXPECT_FALSE(run.Exists(std::string(kUninstallDir) + "/uninstall.xml"));
}

TEST_F(EngineSandbox, AForcedSystemDatabaseKeepsRpmsDependencyCheck) {
  // Prepares the system database with the requirement and the tool to be replaced. The bundle
  // holds new-tool alone, so its requirement can be met only by what is installed already.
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
  // The three spaces after --force are where --force-debian and --nodeps stand in the run with the
  // custom database; left empty, they still leave their separators.
  EXPECT_TRUE(Has(log, std::string(":Running '") + kPrefix +
                           "rpm -U --percent --force   --nopostun '/var/tmp/RPMS."));
  // Without --nodeps rpm checks the requirements itself, and without --dbpath it works on the
  // system's database.
  EXPECT_FALSE(Has(log, "--nodeps")) << log;
  EXPECT_FALSE(Has(log, "--dbpath"));
  EXPECT_EQ(run.File("/tmp/installed"), "new-tool\ntolvane-test-base\n");
  // The first line comes from the preparation by the script. The other two show that old-tool is
  // erased before new-tool is installed.
  EXPECT_EQ(Lines(run.File(kScriptlets), "post"),
            (std::vector<std::string>{"post old-tool", "postun old-tool", "post new-tool"}));
}

TEST_F(EngineSandbox, AnswersCapabilitiesAndVersions) {
  // The fake records its calls and hands them on to the real rpm, so the answers stay true while
  // the test can see what was asked.
  test_support::InstallFake(state_.path(),
                            {"/usr/local/bin/rpm", 0, "", "exec /usr/bin/rpm \"$@\""});
  // The script calls /usr/bin/rpm by its full path to get round the fake, and clears the recorded
  // calls before the probe runs. The last query goes to stderr, where the test picks it up as the
  // expected list of versions.
  const test_support::SandboxResult run =
      Run("mkdir -p /var/lib/Tolvane\n"
          "cd \"$R\" && /usr/bin/rpm -i --nodeps --dbpath /var/lib/Tolvane/.rpmdb multi-1.0-*.rpm "
          "multi-2.0-*.rpm 2>/dev/null\n"
          "rm -rf /mvtest/calls\n"
          "$P installed bash 'libc.so.6()(64bit)' no-such-thing\n"
          "$P versions multi\n"
          "/usr/bin/rpm -q --qf '%{VERSION}\\n' multi --dbpath /var/lib/Tolvane/.rpmdb >&2\n");
  ASSERT_EQ(run.status, 0) << run.out << run.File(kLog);
  // Appending stderr compares the probe's versions with rpm's own answer, in whatever order rpm
  // gives them.
  EXPECT_EQ(run.out, "bash yes\nlibc.so.6()(64bit) yes\nno-such-thing no\n" + run.err);
  // Makes sure that the comparison above was not between two empty lists.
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
  // The new passwd line makes the second home known to the system, and chown gives the database in
  // it to user 4242. Both databases hold the same package, so the result alone cannot tell them
  // apart; the log lines do. --justdb records the package without placing its files.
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
  // The copied database knows the owner of the product directory, and the copy itself belongs to
  // user 0.
  EXPECT_EQ(run.out, "KeepAndMendAgent\n0\n");
}

}  // namespace

// The installer object over bundles of the test package set: the older release installed,
// then the current one over it (its extra package removed in the superfluous pass, the one
// it obsoletes taken by rpm), a missing system package through a fake apt-get, then the
// uninstallation of everything the new record lists.
class InstallerSandbox : public EngineSandbox {
 protected:
  // Adds O, the older release's packages, and zipdir, which packs a whole directory where the
  // bundle function takes chosen files. B from the base preamble is the current release.
  test_support::SandboxResult Probe(const std::string& body,
                                    std::vector<std::string> environment = {}) {
    return Run("O=" + std::string(MV_TEST_OLD_RPMS) +
                   "\nzipdir() { (cd \"$1\" && zip -q -0 \"$2\" *.rpm); }\n" + body,
               std::move(environment));
  }
  std::string Installed(const test_support::SandboxResult& run) {
    return run.File("/tmp/installed");
  }
  // The fake goes into the test's state directory, so it has to be placed before the run that
  // needs it and stays for the later ones. By default it prints nothing and reports success.
  void Fake(const std::string& path, const std::string& script = "", int status = 0) {
    test_support::InstallFake(state_.path(), {path, status, "", script});
  }
};

// The status of a pipeline is that of sort, its last command, so a failing rpm query does not end
// the script and leaves an empty list instead.
constexpr const char* kQuery =
    "rpm -qa --dbpath /var/lib/Tolvane/.rpmdb --qf '%{NAME}-%{VERSION}\\n' 2>/dev/null | sort "
    "> /tmp/installed\n";

TEST_F(InstallerSandbox, UpgradeOverTheOlderReleaseThenUninstall) {
  const test_support::SandboxResult old =
      Probe("zipdir \"$O\" /tmp/old.zip\n$P install /tmp/old.zip KeepAndMendAgent\n" +
            std::string(kQuery));
  ASSERT_EQ(old.status, 0) << old.out << old.err;
  EXPECT_TRUE(Has(Installed(old), "TolvaneESXSupport-26.10.40000\n")) << Installed(old);
  EXPECT_TRUE(Has(Installed(old), "KeepAndMendLegacyTools-26.10.40000\n")) << Installed(old);
  // The older release's uninstaller says what it is.
  Fake(std::string(kUninstallDir) + "/uninstall",
       "[ \"$1\" = --product-info ] && echo 'TB_CLOUD 26.10.40000 VENDOR_TOLVANE'");
  Fake("/usr/bin/apt-get");
  // The log carries over from the first run, so it is deleted here and the checks below see only
  // the lines of the upgrade.
  const test_support::SandboxResult upgrade =
      Probe("rm -f " + std::string(kLog) + "\nzipdir \"$B\" /tmp/new.zip\n" +
                "$P install /tmp/new.zip KeepAndMendAgent,MySQLPlugin\n" + kQuery,
            {"MV_PROBE_SYSTEM_PACKAGES=mvtest-missing-tool"});
  ASSERT_EQ(upgrade.status, 0) << upgrade.out << upgrade.err;
  const std::string log = upgrade.File(kLog);
  EXPECT_TRUE(Has(log, "Already installed product version: TB_CLOUD 26.10.40000 VENDOR_TOLVANE"))
      << log;
  // The list names TolvaneESXSupport alone: KeepAndMendLegacyTools is already gone through rpm and
  // must not be removed a second time.
  EXPECT_TRUE(Has(log, "Scheduling removal of superfluous packages: <TolvaneESXSupport >")) << log;
  EXPECT_TRUE(Has(log, "Uninstalling superfluous packages.")) << log;
  EXPECT_TRUE(Has(log,
                  "Cleaning up after TolvaneESXSupport: deleting reg key "
                  "'Software\\Tolvane\\KeepAndMend\\Settings\\MachineManager\\AgentInfo\\"
                  "{EC3CF038-C08A-4341-82DF-F75133705F63}' Result: OK"))
      << log;
  const std::string installed = Installed(upgrade);
  EXPECT_TRUE(Has(installed, "KeepAndMendAgent-26.11.43601\n")) << installed;
  EXPECT_TRUE(Has(installed, "MySQLPlugin-26.11.43601\n")) << installed;
  EXPECT_FALSE(Has(installed, "TolvaneESXSupport")) << installed;
  EXPECT_FALSE(Has(installed, "KeepAndMendLegacyTools")) << installed;
  // The new record replaces the older release's and must not list packages that are gone, since
  // the uninstallation works from it.
  const std::string record = upgrade.File(std::string(kUninstallDir) + "/uninstall.xml");
  EXPECT_TRUE(Has(record, "name=\"MySQLPlugin\"")) << record;
  EXPECT_FALSE(Has(record, "TolvaneESXSupport")) << record;
  EXPECT_FALSE(Has(record, "KeepAndMendLegacyTools")) << record;
  // One call is expected, for the package named in the environment, with the option that keeps
  // apt-get from asking.
  EXPECT_EQ(test_support::FakeCalls(upgrade, "apt-get"),
            (std::vector<std::string>{"--assume-yes install mvtest-missing-tool"}));

  Fake("/usr/bin/systemctl");
  // systemd is taken to run the machine when /run/systemd/system exists. The script removes it, so
  // the fake systemctl must not be called.
  const test_support::SandboxResult quiet =
      Probe("rm -rf /run/systemd/system\n$P uninstall\n" + std::string(kQuery));
  ASSERT_EQ(quiet.status, 0) << quiet.out << quiet.err;
  EXPECT_EQ(Installed(quiet), "") << quiet.out;
  EXPECT_TRUE(test_support::FakeCalls(quiet, "systemctl").empty());
}

// rpm fails on the plug-in (a directory where its file goes): what was installed before it is
// recorded, and the uninstallation removes it.
TEST_F(InstallerSandbox, AFailedCommitLeavesARecordOfWhatWasInstalled) {
  // The branch after "||" prints the probe's exit code; 3 means that a TransactionError reached
  // its main function.
  const test_support::SandboxResult failed = Probe(
      "mkdir -p /usr/lib/Tolvane/MySQLPlugin/MySQLPlugin.info/x\nzipdir \"$B\" "
      "/tmp/new.zip\n$P install /tmp/new.zip KeepAndMendAgent,MySQLPlugin || echo "
      "status=$?\n" +
      std::string(kQuery));
  EXPECT_TRUE(Has(failed.out, "status=3")) << failed.out << failed.err;
  // Unlike the probe's own commit mode, the installer object leaves a record behind when rpm fails
  // partway. It lists the agent, which went in, and not the plug-in, which did not.
  const std::string record = failed.File(std::string(kUninstallDir) + "/uninstall.xml");
  EXPECT_TRUE(Has(record, "name=\"KeepAndMendAgent\"")) << record;
  EXPECT_FALSE(Has(record, "name=\"MySQLPlugin\"")) << record;
  EXPECT_TRUE(Has(Installed(failed), "KeepAndMendAgent-26.11.43601\n")) << Installed(failed);
  // With systemd running the machine, its units are reloaded after the removal.
  Fake("/usr/bin/systemctl");
  // The counterpart of the quiet uninstallation above: the directory is made, so the reload is
  // expected, and exactly once.
  const test_support::SandboxResult removed =
      Probe("mkdir -p /run/systemd/system\n$P uninstall\n" + std::string(kQuery));
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  // The packages from the half-finished installation are found through the record, and the
  // database ends up empty.
  EXPECT_EQ(Installed(removed), "") << removed.out;
  EXPECT_EQ(test_support::FakeCalls(removed, "systemctl"),
            (std::vector<std::string>{"daemon-reload"}));
}
