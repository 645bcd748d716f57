// The rpm install method's decisions and command lines, against the recording runner: the
// database it picks, the options of "rpm -U" and "rpm -e", conflict removals, and what it
// answers about capabilities.
#include "engine/method/install_method_rpm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine_test_util.h"
#include "engine/fake_engine.h"
#include "engine/method/install_method_rpm_impl.h"
#include "run/errors/installer_error.h"
#include "run/options/setup_options.h"
#include "support/captured_log.h"
#include "support/raised_message.h"
#include "support/recording_runner.h"

namespace {

using engine_test::FakePackage;
using Calls = std::vector<std::string>;

// The assignment before the command applies to that command alone: the shell puts back the saved
// library path, or an empty one when the variable is unset. The trailing space separates it from
// the command.
constexpr const char* kPrefix = "LD_LIBRARY_PATH=\"${TOLVANE_SAVED_LD_LIBRARY_PATH:-}\" ";
// Answers are looked up by the complete line, so this text and kHelp have to equal what the method
// runs, prefix and redirection included.
const std::string kSedQuery = std::string(kPrefix) + "rpm -q sed 2>&1";
const std::string kHelp = std::string(kPrefix) + "rpm 2>&1";

std::string Saved(const std::string& command) { return kPrefix + command; }

class RpmMethod : public engine_test::EngineFixture {
 protected:
  // A command without an answer of its own succeeds, so a test has to spell out just the failures
  // and the outputs it depends on.
  RpmMethod() { runner_.SetDefault(0); }
  // The answers of the system: whether sed is an rpm package, whether rpm's help lists
  // --force-debian.
  void Answers(bool sedKnown, bool forceDebian) {
    // The exit code tells whether sed is known to rpm: a system whose sed is no rpm package gets
    // the custom database unless the option forces the system one.
    runner_.Answer(kSedQuery, sedKnown ? 0 : 1,
                   sedKnown ? "sed-4.8-1\n" : "package sed is not installed\n");
    // The help call exits with 1 in both cases, so support for --force-debian can be told from the
    // text alone.
    runner_.Answer(kHelp, 1,
                   forceDebian ? "  --force-debian   force installation\n" : "Usage: rpm\n");
  }
  // The rpm -U and rpm -e lines run, in order.
  Calls RpmChanges() const {
    Calls lines;
    for (const std::string& line : runner_.Lines()) {
      // Queries such as "rpm -q" and the bare help call are left out, so expectations do not
      // depend on how many questions the decisions ask.
      if (line.find("rpm -U") != std::string::npos || line.find("rpm -e") != std::string::npos) {
        lines.push_back(line);
      }
    }
    return lines;
  }
  // The custom database lies in the product data directory, which dataPath_ redirects into data_.
  std::string Db() const { return data_.path() + "/.rpmdb"; }
  // The file name holds a space, so a command line that left out the quotes would differ. Version
  // and release keep the defaults of FakePackage, which the tests below see as 1.0 and 1.
  FakePackage Rpm(const std::string& name) {
    FakePackage package(name);
    package.file = "/var/tmp/RPMS.x/" + name + " 1.0.rpm";
    return package;
  }

  // Has to be declared before dataPath_, whose initializer reads its path; members are built in
  // the order of declaration.
  test_support::TempDir data_;
  test_support::ScopedSystemPath dataPath_{Common::SystemPath::kProductDataDir, data_.path()};
  test_support::RecordingRunner runner_;
  test_support::CapturedLog log_;
};

struct LineCase {
  const char* label;
  bool sedKnown;
  bool forceDebian;
  bool forced;  // --force-system-rpm-db
  bool esx25;
  bool nodeps;
  const char* install;  // $DB stands for the custom database
  const char* remove;
};

// RpmMethod already brings in the test base class, so the parameter comes through
// WithParamInterface; TestWithParam would add a second copy of that base.
class RpmMethodLines : public RpmMethod, public ::testing::WithParamInterface<LineCase> {};

std::string WithDb(std::string text, const std::string& db) {
  // The search starts over from the beginning after each replacement, so it ends only as long as
  // the database path does not itself contain $DB.
  for (std::size_t at; (at = text.find("$DB")) != std::string::npos;) text.replace(at, 3, db);
  return text;
}

TEST_P(RpmMethodLines, BuildsTheCommandLinesOfTheDecisions) {
  const LineCase& c = GetParam();
  // The answers, the option and the system files have to be in place before the method is made,
  // because its constructor already takes the decisions.
  Answers(c.sedKnown, c.forceDebian);
  Options().forceSystemRpmDb = c.forced;
  if (c.esx25) System({{"etc/issue", "VMware ESX Server 2.5\n"}});
  InstallMethodRPM method;
  FakePackage package = Rpm("agent");
  package.version = "26.11.43601";
  // Install takes the wish as a pointer, so it needs a variable with an address; other tests pass
  // null for no wish.
  const bool nodeps = c.nodeps;
  method.Install(&package, nullptr, &nodeps);
  method.Remove(&package);
  // The lines are compared to the character, so the double spaces where an option is left out are
  // part of the expectation.
  EXPECT_EQ(RpmChanges(), (Calls{Saved(WithDb(c.install, Db())), Saved(WithDb(c.remove, Db()))}));
}

// The custom database brings --dbpath and --nodeps, and --force-debian if rpm's help lists it. The
// system database gets neither --dbpath nor --force-debian, even where the help lists the latter,
// and --nodeps only on the caller's wish. On ESX 2.5 the install line also loses --percent and
// --nopostun.
INSTANTIATE_TEST_SUITE_P(
    Cases, RpmMethodLines,
    ::testing::Values(
        LineCase{"Debian", false, true, false, false, false,
                 "rpm -U --percent --force --force-debian --nodeps --nopostun "
                 "'/var/tmp/RPMS.x/agent 1.0.rpm' --dbpath $DB",
                 "rpm -e --force-debian 'agent-26.11.43601-1' --dbpath $DB"},
        LineCase{"DebianWithoutForceDebian", false, false, false, false, false,
                 "rpm -U --percent --force  --nodeps --nopostun "
                 "'/var/tmp/RPMS.x/agent 1.0.rpm' --dbpath $DB",
                 "rpm -e  'agent-26.11.43601-1' --dbpath $DB"},
        LineCase{"SystemDatabase", true, true, false, false, false,
                 "rpm -U --percent --force   --nopostun '/var/tmp/RPMS.x/agent 1.0.rpm' ",
                 "rpm -e  'agent-26.11.43601-1' "},
        LineCase{"SystemDatabaseNodeps", true, true, false, false, true,
                 "rpm -U --percent --force  --nodeps --nopostun "
                 "'/var/tmp/RPMS.x/agent 1.0.rpm' ",
                 "rpm -e  'agent-26.11.43601-1' "},
        LineCase{"ForcedSystemDatabase", false, true, true, false, false,
                 "rpm -U --percent --force   --nopostun '/var/tmp/RPMS.x/agent 1.0.rpm' ",
                 "rpm -e  'agent-26.11.43601-1' "},
        LineCase{"Esx25", false, true, false, true, false,
                 "rpm -U  --force --force-debian --nodeps  '/var/tmp/RPMS.x/agent 1.0.rpm' "
                 "--dbpath $DB",
                 "rpm -e --force-debian 'agent-26.11.43601-1' --dbpath $DB"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RpmMethod, DecidesOncePerProcessAndLogsTheChoice) {
  Answers(false, true);
  // Making the methods is enough to run the queries; nothing is installed here. The second one
  // reuses the choice of the first, so sed is asked about once.
  InstallMethodRPM first;
  InstallMethodRPM second;
  int queries = 0;
  for (const std::string& line : runner_.Lines()) queries += line == kSedQuery;
  EXPECT_EQ(queries, 1);
  const std::string text = log_.Text();
  EXPECT_NE(text.find("Looking for sed in RPM DB, called command '" + kSedQuery +
                      "', RetCode:1, Output:\npackage sed is not installed\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(":Will use custom RPM DB\n"), std::string::npos);
  EXPECT_EQ(text.find("System RPM DB usage forced"), std::string::npos);
  // Every method made checks the database again.
  int checks = 0;
  // Moving one character past each match lets the next find go on. The count of 2 against a single
  // sed query separates the check made per method from the decision made per process.
  std::size_t at = 0;
  while ((at = text.find("RPM DB was not found in", at)) != std::string::npos) ++checks, ++at;
  EXPECT_EQ(checks, 2);
}

TEST_F(RpmMethod, AForcedSystemDatabaseIsLogged) {
  Answers(false, true);
  // Without the option these answers lead to the custom database, so the system one can only come
  // from being forced.
  Options().forceSystemRpmDb = 1;
  InstallMethodRPM method;
  const std::string text = log_.Text();
  EXPECT_NE(text.find(":System RPM DB usage forced, bypassing checks.\n"), std::string::npos);
  EXPECT_NE(text.find(":Will use system RPM DB\n"), std::string::npos);
}

TEST_F(RpmMethod, RemovesConflictsFirstWhateverTheyAnswer) {
  Answers(false, true);
  InstallMethodRPM method;
  FakePackage package = Rpm("new-tool");
  package.conflicts = {"old-tool", "it's"};
  // A conflict that cannot be removed does not stop the installation: this exit code of 1 raises
  // nothing, and the second removal and the install still follow.
  runner_.Answer(Saved("rpm -e 'old-tool'"), 1);
  method.Install(&package, nullptr, nullptr);
  const Calls lines = RpmChanges();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], Saved("rpm -e 'old-tool'"));
  EXPECT_EQ(lines[1], Saved("rpm -e 'it'\\''s'"));
  // A find result of 0 means that the line starts with this text, so the install comes after both
  // removals.
  EXPECT_EQ(lines[2].find(Saved("rpm -U ")), 0u);
}

TEST_F(RpmMethod, AFailureRaisesTransactionErrorWithTheCaptureAtItsStart) {
  Answers(false, true);
  InstallMethodRPM method;
  FakePackage package = Rpm("fails-pre");
  package.release = "";
  // Matching by a part of the line saves spelling out the options, which are not the point here.
  runner_.AnswerContaining("rpm -U", 1);
  runner_.AnswerContaining("rpm -e", 1);
  // Both directions share one set of checks, since Install and Remove report a failed rpm in the
  // same way.
  for (const bool install : {true, false}) {
    try {
      if (install) {
        method.Install(&package, nullptr, nullptr);
      } else {
        method.Remove(&package);
      }
      ADD_FAILURE() << "no error";
    } catch (const TransactionError& e) {
      ASSERT_NE(e.CaptureFile(), nullptr);
      // The capture is rewound before the error is raised, so a handler can read rpm's output from
      // the start without seeking.
      EXPECT_EQ(std::ftell(e.CaptureFile()), 0);
      EXPECT_EQ(e.Descr(), nullptr);
      // Whoever catches the error closes the capture; the exception does not do it, or this would
      // be a second close.
      std::fclose(e.CaptureFile());
    }
  }
  EXPECT_EQ(RpmChanges().back(), Saved("rpm -e --force-debian 'fails-pre-1.0' --dbpath " + Db()));
}

// A package the database no longer holds (a run killed after its "rpm -e", a removal by
// hand) counts as removed; any other failure of the query leaves the removal failed.
TEST_F(RpmMethod, APackageTheDatabaseNoLongerHoldsCountsAsRemoved) {
  Answers(false, true);
  InstallMethodRPM method;
  FakePackage package = Rpm("agent");
  // The question Remove asks after a failed "rpm -e", put to the same custom database and with
  // stderr merged in, because the answer is judged by its text.
  const std::string query = Saved("rpm -q 'agent-1.0-1' --dbpath " + Db() + " 2>&1");
  runner_.AnswerContaining("rpm -e", 1);
  runner_.Answer(query, 1, "package agent-1.0-1 is not installed\n");
  EXPECT_NO_THROW(method.Remove(&package));
  EXPECT_NE(log_.Text().find(
                ":Package agent-1.0-1 is not in the RPM database any more, counted as removed.\n"),
            std::string::npos)
      << log_.Text();
  // The exit code is 1 as before and only the text differs, so the code alone cannot decide: an
  // unreadable database must not pass for a removed package.
  runner_.Answer(query, 1, "error: cannot open Packages database in " + Db() + "\n");
  EXPECT_THROW(method.Remove(&package), TransactionError);
  const std::vector<test_support::RecordingRunner::Call> calls = runner_.Calls();
  // The query is the last command run, so the second removal failed after asking, not before.
  EXPECT_EQ(calls.back().line, query);
  EXPECT_TRUE(calls.back().options.cleanLibraryEnvironment);
}

TEST_F(RpmMethod, RefusesAPackageThatIsNoRpmFile) {
  Answers(false, true);
  InstallMethodRPM method;
  // This package keeps the default of having no file, which is what marks it as no rpm package.
  FakePackage described("described");
  EXPECT_EQ(test_support::RaisedMessage<InternalError>(
                [&] { method.Install(&described, nullptr, nullptr); }),
            "Internal error at products/vaultkit/install/msi/linux_install/mvsetup_utils/"
            "install_method_rpm:252: Trying to install non-rpm package");
  // A null package raises the same type of error instead of being dereferenced.
  EXPECT_THROW(method.Install(nullptr, nullptr, nullptr), InternalError);
}

struct CapabilityCase {
  const char* label;
  bool sedKnown;
  const char* capability;
  bool installed;
  const char* query;  // the provider query run, or null for none
};

class RpmMethodCapability : public RpmMethod,
                            public ::testing::WithParamInterface<CapabilityCase> {};

TEST_P(RpmMethodCapability, AnswersFromTheBaseSystemListOrTheDatabase) {
  const CapabilityCase& c = GetParam();
  Answers(c.sedKnown, true);
  // The PAM case is answered from the libraries that /bin/login is linked with, so ldd has to name
  // libpam.so.0 here.
  runner_.Answer("/usr/bin/ldd '/bin/login' 2>/dev/null", 0,
                 "\tlibpam.so.0 => /lib/x86_64-linux-gnu/libpam.so.0 (0x00007f)\n");
  // Provider queries for libbar fail, while the one for bash falls back to the default success.
  runner_.AnswerContaining("--whatprovides 'libbar", 1);
  InstallMethodRPM method;
  // Lines run while the method was made are skipped, so what is collected below belongs to
  // IsInstalled alone.
  const std::size_t before = runner_.Lines().size();
  EXPECT_EQ(method.IsInstalled(c.capability), c.installed);
  Calls queries;
  const Calls lines = runner_.Lines();
  for (std::size_t i = before; i < lines.size(); ++i) {
    if (lines[i].find("--whatprovides") != std::string::npos) queries.push_back(lines[i]);
  }
  // A case without a query expects an empty list: the capability was settled without asking the
  // rpm database.
  EXPECT_EQ(queries, c.query != nullptr ? Calls{WithDb(Saved(c.query), Db())} : Calls{});
}

// With the custom database, base system names such as bash, libc.so.6 and /bin/sh count as
// installed without a query, since that database does not describe the system. With the system
// database even bash is asked of rpm, without --dbpath.
INSTANTIATE_TEST_SUITE_P(
    Cases, RpmMethodCapability,
    ::testing::Values(CapabilityCase{"BashWithoutRpm", false, "bash", true, nullptr},
                      CapabilityCase{"LibcPrefix", false, "libc.so.6()(64bit)", true, nullptr},
                      CapabilityCase{"ShellPath", false, "/bin/sh", true, nullptr},
                      CapabilityCase{"PamThroughLdd", false, "libpam.so.0()(64bit)", true, nullptr},
                      CapabilityCase{
                          "OtherAskTheCustomDatabase", false, "libbar.so.1", false,
                          "rpm -q --whatprovides 'libbar.so.1' --dbpath $DB >/dev/null 2>&1"},
                      CapabilityCase{"SystemDatabaseAsksRpm", true, "bash", true,
                                     "rpm -q --whatprovides 'bash' >/dev/null 2>&1"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RpmMethod, VersionsComeFromTheDatabaseTheDecisionsPick) {
  Answers(false, true);
  // The format prints one version per line, so several installed versions of one name come back as
  // separate entries in rpm's order.
  runner_.Answer(
      Saved("rpm -q --qf '%{VERSION}\\n' 'KeepAndMendAgent' --dbpath '" + Db() + "' 2>/dev/null"),
      0, "12.5.100\n26.11.43601\n");
  std::vector<std::string> versions;
  EXPECT_TRUE(GetInstalledRpmVersions("KeepAndMendAgent", versions));
  EXPECT_EQ(versions, (std::vector<std::string>{"12.5.100", "26.11.43601"}));
  // No InstallMethodRPM was made in this test, so GetInstalledRpmVersions itself has the decisions
  // taken before it picks the database.
  EXPECT_TRUE(RpmMethodDecisions().decided);
}

}  // namespace
