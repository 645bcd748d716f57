// The installer object against the recording runner (rpm queries of the test packages run for
// real): made from a bundle in install mode or from the uninstall record, the product it
// logs, its uninstall directory, the unattended component selection, the rpm tool through
// apt, the RPM database check and the system packages it adds.
#include "engine/installer/installer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/narrow_copy.h"
#include "engine/engine_test_util.h"
#include "engine/features/install_xml_testing.h"
#include "engine/installer/installer_testing.h"
#include "run/detect/system_detect.h"
#include "run/errors/installer_error.h"
#include "support/captured_log.h"
#include "support/fake_machine.h"
#include "support/raised_message.h"
#include "support/recording_runner.h"
#include "support/rpm_db_question.h"

namespace {

namespace fs = std::filesystem;
using test_support::RaisedMessage;

// Two tests compare this text for equality, unit path and number included, so changing any part of
// it in the installer fails both.
constexpr const char* kNoInstallXml =
    "Internal error at products/vaultkit/install/msi/linux_install/installer:501: Cannot read "
    "install.xml";

// With start position 0, rfind can match only at the beginning, so the rest of the line is not
// searched. An empty prefix matches every line.
bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// Binary mode keeps the package bytes unchanged for the zip. A file that cannot be opened gives an
// empty string, not a failure.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Keeps the order and the duplicates of the list, so comparing the result checks the sequence and
// the number of packages too.
std::vector<std::string> Names(const PackageList& list) {
  std::vector<std::string> names;
  for (const Package* package : list.packages) {
    names.push_back(NarrowString(package->GetName().ToCommon().c_str()));
  }
  return names;
}

class InstallerTest : public engine_test::EngineFixture {
 protected:
  // With the flags at 0 the installer has no apt method and SystemTransaction() is null. A test
  // that needs apt sets its flag before it makes the installer.
  InstallerTest() {
    SetDefConfigFlagsForTesting(0);
    // The package files are asked of the real rpm, which reads its database where the
    // machine has one and an empty one of the run where it has none.
    runner_.RunRealIf([](const std::string& line) {
      // The package query is matched by its beginning because file names follow; the database path
      // question must match as a whole.
      return StartsWith(line, "rpm -qp ") || line == test_support::kRpmDbPathQuestion;
    });
    // A command with neither a scripted answer nor a real run ends with 1. The apt test relies on
    // this: `dpkg -s 'gcc'` is not answered there, so gcc counts as not installed.
    runner_.SetDefault(1);
  }
  // The installer goes while the recording runner is still there.
  ~InstallerTest() override { ReleaseInstallerForTesting(); }
  // The test packages as the bundle, without those named.
  void Bundle(const std::vector<std::string>& without = {}) {
    std::vector<test_support::ZipMember> members;
    for (const auto& entry : fs::directory_iterator(MV_TEST_BUNDLE)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".rpm") continue;
      bool left = false;
      // The added "-" ends the package name: "OraclePlugin" leaves out
      // "OraclePlugin-<version>.rpm" but would keep a package whose name merely starts the same
      // way.
      for (const std::string& prefix : without) left |= StartsWith(name, (prefix + "-").c_str());
      // Directory iteration has no fixed order, so the order of the bundle's members can differ
      // between machines and no expectation may depend on it.
      if (!left) members.push_back({name, ReadBytes(entry.path().string()), 0});
    }
    UseBundle(test_support::BuildZip(members).bytes);
  }
  std::string LogText() const { return log_.Text(); }

  // The expected uninstall directories start at lib_.path(), and the RPM database is the rpmdb
  // directory below it, which RpmDatabaseCheck creates and clears. No path of the host is used for
  // either.
  test_support::FakeMachine lib_{{Common::SystemPath::kLibDir, ""},
                                 {Common::SystemPath::kAgentHome, "agent"},
                                 {Common::SystemPath::kRootRpmDb, "rpmdb"}};
  test_support::RecordingRunner runner_;
  test_support::CapturedLog log_;
};

TEST_F(InstallerTest, AFreshInstallationFromTheBundle) {
  Bundle();
  Installer& installer = Installer::Instance(false);
  EXPECT_FALSE(installer.IsUninstallMode());
  EXPECT_FALSE(installer.IsPdbInstaller());
  EXPECT_EQ(installer.GetUninstallDir(), lib_.path() + "/Tolvane/KeepAndMend/uninstall");
  std::vector<std::string> ids;
  installer.PackageSets().GetSelectableIds(ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"KeepAndMendAgent", "PcsPlugin", "ProxmoxPlugin",
                                           "MySQLPlugin", "OraclePlugin"}));
  EXPECT_TRUE(installer.UpgradeInfo().IsFreshInstall());
  EXPECT_EQ(installer.SystemTransaction(), nullptr);
  const std::string log = LogText();
  EXPECT_NE(log.find("This installer product version: TB_CLOUD 26.11.43601 VENDOR_TOLVANE\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Already installed product version: TB_NONE 0.0.0 VENDOR_NONE\n"),
            std::string::npos)
      << log;
  // The same mode finds the same object; the other makes a new one.
  EXPECT_EQ(&Installer::Instance(false), &installer);
  // Kept as the last step: the change of mode makes a new object, and `installer` is not used
  // after it.
  EXPECT_TRUE(Installer::Instance(true).IsUninstallMode());
}

// Each offered feature needs its package in the bundle. Without a bundle the error names the first
// offered one, KeepAndMendAgent; with only OraclePlugin left out, the search gets as far as the
// last one.
TEST_F(InstallerTest, AFeatureWithoutItsPackageEndsTheConstruction) {
  struct Row {
    const char* name;
    std::vector<std::string> without;
    bool bundle;
    std::string message;
  } rows[] = {
      {"no bundle", {}, false, "Cannot find package KeepAndMendAgent."},
      {"no agent", {"KeepAndMendAgent"}, true, "Cannot find package KeepAndMendAgent."},
      {"no plug-in", {"OraclePlugin"}, true, "Cannot find package OraclePlugin."},
  };
  for (const Row& row : rows) {
    // Drops the bundle of the row before, so that a row with `bundle` false really has none.
    Options().packagesBundle.reset();
    if (row.bundle) Bundle(row.without);
    EXPECT_EQ(RaisedMessage<FatalError>([] { Installer::Instance(false); }), row.message)
        << row.name;
  }
  // A failed construction keeps the object there was.
  Bundle();
  Installer& made = Installer::Instance(false);
  {
    // Takes install.xml away for this block only. The uninstall mode is asked for because the
    // install mode would return the existing object without reading the file again.
    ScopedInstallXml missing(std::nullopt);
    EXPECT_EQ(RaisedMessage<InternalError>([] { Installer::Instance(true); }), kNoInstallXml);
  }
  // The same address shows that the failed change of mode neither replaced nor released the
  // earlier object.
  EXPECT_EQ(&Installer::Instance(false), &made);
}

// The directory is built as "/Tolvane/", the short name, then "/uninstall", with ".pdb" added when
// a pdb_installer element is present. Its text does not count, so "0" still gives
// "/Tolvane/P/uninstall.pdb", and the order of the two elements makes no difference. A missing
// short name leaves two slashes in a row.
TEST_F(InstallerTest, TheUninstallDirectoryFollowsTheProductElements) {
  struct Row {
    const char* name;
    std::string elements;
    std::string dir;
  } rows[] = {
      {"pdb installer", "<product_short>P</product_short><pdb_installer/>",
       "/Tolvane/P/uninstall.pdb"},
      {"pdb installer with text",
       "<pdb_installer>0</pdb_installer><product_short>P</product_short>",
       "/Tolvane/P/uninstall.pdb"},
      {"the last of two", "<product_short>A</product_short><product_short>B</product_short>",
       "/Tolvane/B/uninstall"},
      {"no short name", "<product>X</product>", "/Tolvane//uninstall"},
  };
  for (const Row& row : rows) {
    // These texts define no features, so the construction looks for no packages and the test needs
    // no bundle.
    ScopedInstallXml xml("<msidb>" + row.elements + "</msidb>");
    // Without this, Instance(false) would return the object of the row before, and its directory
    // would be compared with the new row's.
    ReleaseInstallerForTesting();
    Installer& installer = Installer::Instance(false);
    EXPECT_EQ(installer.GetUninstallDir(), lib_.path() + row.dir) << row.name;
  }
}

TEST_F(InstallerTest, InstallXmlThatCannotBeRead) {
  {
    ScopedInstallXml xml(std::nullopt);
    // The failed construction leaves no object behind, so the next Instance(false) reads
    // install.xml again without a release in between.
    EXPECT_EQ(RaisedMessage<InternalError>([] { Installer::Instance(false); }), kNoInstallXml);
  }
  ScopedInstallXml xml(std::string("<msidb>\n<feature_def name=\"a\">\n</msidb>"));
  EXPECT_NE(RaisedMessage<InternalError>([] {
              Installer::Instance(false);
            }).find("installer:511: Cannot read package sets data: error in line 3, column"),
            std::string::npos);
}

// The pieces of --id and --ud are cut at every comma and not trimmed.
TEST_F(InstallerTest, UnattendedSelection) {
  // "KeepAndMendAgent,,MySQLPlugin" gives three pieces, and the empty middle one is rejected, so
  // the message ends after the colon and space. In "KeepAndMendAgent, MySQLPlugin" the second
  // piece keeps its leading space, which is why two spaces follow the colon.
  Bundle();
  struct Row {
    const char* ids;
    const char* removed;
    std::string message;
  } rows[] = {
      {"KeepAndMendAgent,Bogus", nullptr, "Unknown component id specified: Bogus"},
      {"KeepAndMendAgent,,MySQLPlugin", nullptr, "Unknown component id specified: "},
      {"KeepAndMendAgent, MySQLPlugin", nullptr, "Unknown component id specified:  MySQLPlugin"},
      {"KeepAndMendAgent", "Bogus", "Unknown uninstall component id specified: Bogus"},
      {"KeepAndMendAgent,MySQLPlugin", "OraclePlugin", ""},
  };
  for (const Row& row : rows) {
    // A new object for each row keeps what an earlier row had selected before its error out of the
    // next one.
    ReleaseInstallerForTesting();
    Installer& installer = Installer::Instance(false);
    EXPECT_EQ(RaisedMessage<FatalError>([&] {
                installer.SelectComponents(row.ids);
                // Rows with a null `removed` fail in the call above, so the null is not passed on
                // here. An expected empty message means that neither call raised an error.
                installer.SelectComponentsForUninstall(row.removed);
              }),
              row.message)
        << row.ids;
  }
  // Still the object of the last row, since the mode is the same. The row that succeeds must
  // therefore stay last in the table.
  Installer& installer = Installer::Instance(false);
  ASSERT_EQ(installer.SelectedSets().size(), 2u);
  EXPECT_EQ(installer.SelectedSets()[1]->id, "MySQLPlugin");
  // The removal list is filled by SelectComponentsForUninstall itself, while the selected sets
  // reach the install list through AddSelectedComponents.
  EXPECT_EQ(Names(installer.MainTransaction().RemovalList()),
            (std::vector<std::string>{"OraclePlugin"}));
  // --id given: every selected set goes in.
  installer.AddSelectedComponents(true);
  EXPECT_EQ(Names(installer.MainTransaction().InstallList()),
            (std::vector<std::string>{"KeepAndMendAgent", "MySQLPlugin"}));
}

// Without --id every offered feature is selected and only those present on the machine go
// in: on a fresh machine the agent, not the plug-ins (MySQLPlugin is a special feature).
TEST_F(InstallerTest, WithoutIdOnlyPresentFeatures) {
  Bundle();
  Installer& installer = Installer::Instance(false);
  installer.SelectComponents("KeepAndMendAgent,PcsPlugin,ProxmoxPlugin,MySQLPlugin,OraclePlugin");
  installer.AddSelectedComponents(false);
  const std::vector<std::string> names = Names(installer.MainTransaction().InstallList());
  // Single names are counted instead of comparing the whole list, because the test makes no claim
  // about PcsPlugin and ProxmoxPlugin.
  EXPECT_EQ(std::count(names.begin(), names.end(), "KeepAndMendAgent"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "MySQLPlugin"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "OraclePlugin"), 0);
  // A single offered feature goes in whatever the machine holds.
  ReleaseInstallerForTesting();
  Installer& single = Installer::Instance(false);
  single.SelectComponents("MySQLPlugin");
  single.AddSelectedComponents(false);
  EXPECT_EQ(Names(single.MainTransaction().InstallList()),
            (std::vector<std::string>{"MySQLPlugin"}));
}

TEST_F(InstallerTest, UninstallModeReadsTheRecord) {
  Bundle();
  const std::string dir = lib_.path() + "/Tolvane/KeepAndMend/uninstall";
  // Without a record the transaction is empty.
  EXPECT_TRUE(Installer::Instance(true).MainTransaction().InstallList().packages.empty());
  // The record goes where install mode reports its uninstall directory; both modes have to agree
  // on this path.
  test_support::WriteFileText(
      dir + "/uninstall.xml",
      "<install-transaction><package name=\"KeepAndMendAgent\" version=\"26.11.43601\" "
      "release=\"1\"/><package name=\"fsguard\" version=\"1.1\" release=\"1602\"/>"
      "</install-transaction>");
  // The record is read while the object is made, so a changed file is noticed only after a
  // release.
  ReleaseInstallerForTesting();
  Installer& installer = Installer::Instance(true);
  EXPECT_EQ(Names(installer.MainTransaction().InstallList()),
            (std::vector<std::string>{"KeepAndMendAgent", "fsguard"}));
  // In this mode the features of install.xml do not become package sets, although a missing
  // install.xml still ends the construction.
  EXPECT_TRUE(installer.PackageSets().Sets().empty());
  test_support::WriteFileText(dir + "/uninstall.xml", "<install-transaction>\n<package>");
  ReleaseInstallerForTesting();
  EXPECT_NE(RaisedMessage<InternalError>([] {
              Installer::Instance(true);
            }).find("installer:537: Cannot read uninstall.xml: error in line 2, column"),
            std::string::npos);
}

TEST_F(InstallerTest, TheRpmToolComesThroughAptOnAptSystems) {
  Bundle();
  SetDefConfigFlagsForTesting(LV_USE_APT_INSTALL);
  Options().autoMode = 1;
  // rpm is reported missing. The apt-get call that follows has no answer of its own and gets the
  // default 1, which leads to the error about the failed installation.
  runner_.Answer("rpm --version", 1);
  EXPECT_EQ(RaisedMessage<FatalError>([] { Installer::Instance(false); }),
            "Failed to install the required package 'RPM' by using APT. Please install it "
            "manually.");
  Options().autoMode = 0;
  const std::vector<std::string> lines = runner_.Lines();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "LANG=C apt-get --assume-yes -qq install 'rpm' 2>&1"),
      lines.end());
  EXPECT_NE(LogText().find("The RPM utility is not installed. Trying to install it.\n"),
            std::string::npos);
  // With rpm there, the object has the apt method for system packages.
  runner_.Answer("rpm --version", 0);
  Installer& installer = Installer::Instance(false);
  ASSERT_NE(installer.SystemTransaction(), nullptr);
  // make is reported as installed and gcc falls to the default 1, so only gcc is added to the
  // system transaction.
  runner_.AnswerContaining("dpkg -s 'make'", 0);
  installer.AddRequiredSystemPackages({"make", "gcc"});
  EXPECT_EQ(Names(installer.SystemTransaction()->InstallList()), (std::vector<std::string>{"gcc"}));
}

TEST_F(InstallerTest, NoSystemToolAddsNoSystemPackages) {
  Bundle();
  Installer& installer = Installer::Instance(false);
  installer.AddRequiredSystemPackages({"make"});
  EXPECT_EQ(installer.SystemTransaction(), nullptr);
  for (const std::string& line : runner_.Lines()) EXPECT_EQ(line.find("dpkg"), std::string::npos);
}

class RpmDatabaseCheck : public InstallerTest {};

TEST_F(RpmDatabaseCheck, TheCheckOfAnUnreadableDatabase) {
  const std::string database = lib_.File("rpmdb");
  struct Row {
    const char* name;
    int status;
    std::string output;
    bool present;
    std::string message;
    bool removed;
  } rows[] = {
      {"readable", 0, "", false, "", false},
      {"another failure", 1, "error: cannot open Packages index\n", true,
       "Failed to query the RPM database. The RPM database is probably corrupted.", false},
      {"version mismatch", 1, "DB_VERSION_MISMATCH\n", true, "", true},
      {"nothing to remove", 1, "DB_VERSION_MISMATCH\n", false, "Cannot remove the RPM database.",
       false},
  };
  for (const Row& row : rows) {
    // Each row has its own runner, so the calls examined below belong to this row alone.
    test_support::RecordingRunner runner;
    test_support::AnswerRpmDbPath(runner, lib_.path());  // asked once a run: it is there
    runner.Answer("rpm -aq 2>&1", row.status, row.output);
    std::error_code ignored;
    // Clears the directory an earlier row made; the error_code overload keeps a failure from
    // throwing.
    fs::remove_all(database, ignored);
    if (row.present) fs::create_directories(database);
    EXPECT_EQ(RaisedMessage<FatalError>([] { CheckRpmDatabase(); }), row.message) << row.name;
    const std::vector<test_support::RecordingRunner::Call> calls = runner.Calls();
    // The query is searched for because other calls, such as the question for the database path,
    // may come before it.
    const auto query = std::find_if(calls.begin(), calls.end(),
                                    [](const auto& call) { return call.line == "rpm -aq 2>&1"; });
    ASSERT_NE(query, calls.end()) << row.name;
    EXPECT_TRUE(query->options.cleanLibraryEnvironment) << row.name;
    const std::string removal = "rm -rf '" + database + "' >/dev/null 2>&1";
    // True only when exactly one call follows the query and it is the removal. The distance is
    // tested first, so query[1] is not read past the end of the calls.
    EXPECT_EQ(calls.end() - query == 2 && query[1].line == removal, row.removed) << row.name;
  }
}

TEST(RpmDatabaseText, LongOutputIsCut) {
  // 400 characters become the first 313 and a 7-character mark, 320 in all. Exactly 313 characters
  // stay as they are, which fixes the limit.
  EXPECT_EQ(ShownRpmDatabaseOutput(std::string(400, 'x')), std::string(313, 'x') + " . . . ");
  EXPECT_EQ(ShownRpmDatabaseOutput(std::string(313, 'x')), std::string(313, 'x'));
}

}  // namespace
