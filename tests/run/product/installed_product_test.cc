// Installed products: the record's text form read back, uninstallers of every age asked
// for their record (scripts that answer as they do), the agent core's version file, the
// package versions of the rpm database, and the edition-switch question unattended.
#include "run/product/installed_product.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/linux/system_paths.h"
#include "run/product/installed_product_impl.h"
#include "run/product/product_info.h"
#include "support/captured_log.h"
#include "support/has_text.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/scripted_operator.h"
#include "support/temp_dir.h"

namespace {

using test_support::CapturedLog;
using test_support::TempDir;
using test_support::WriteFileText;

using test_support::Has;

// Records are compared in their text form, so one comparison covers product, numbers and vendor,
// and a failure prints something readable.
std::string Text(const ProductInfo& info) { return FormatProductInfo(info); }

// An uninstaller that answers --product-info and -v as given ("" prints nothing).
void WriteUninstaller(const std::string& path, const std::string& productInfo,
                      const std::string& version, int status = 0) {
  // The answers are placed inside single quotes and used as printf formats, so they must not
  // contain a single quote, and a percent sign or backslash would be interpreted. Any other
  // argument prints nothing. The status applies to every call.
  WriteFileText(path, "#!/bin/sh\ncase \"$1\" in\n  --product-info) printf '" + productInfo +
                          "';;\n  -v) printf '" + version + "';;\nesac\nexit " +
                          std::to_string(status) + "\n");
  // The execute bit matters: a file without it is not accepted as an uninstaller.
  chmod(path.c_str(), 0755);
}

// Paths and log are fresh for each test, but the collected records are shared by the whole process
// and have to be cleared by hand.
class InstalledProduct : public ::testing::Test {
 protected:
  // A record left from an earlier test would be returned by its path instead of asking the script.
  InstalledProduct() { CollectedProductInfos().clear(); }
  ~InstalledProduct() override { CollectedProductInfos().clear(); }

  std::string Uninstaller() const { return dir_.File("uninstall/uninstall"); }
  std::string Metadata() const { return dir_.File("uninstall/uninstall.xml"); }

  TempDir dir_;
  CapturedLog log_;
};

TEST(ProductInfoText, ReadsWhatItWritesAndTheZeroRecordOtherwise) {
  struct Row {
    const char* text;
    const char* read;
  } rows[] = {
      {"TB_CLOUD 26.10.40000 VENDOR_TOLVANE\n", "TB_CLOUD 26.10.40000 VENDOR_TOLVANE"},
      {"TB_CLOUD 26.10.40000", "TB_CLOUD 26.10.40000 VENDOR_NONE"},
      {"TB_VESK 12.5.3 VENDOR_VESK", "TB_VESK 12.5.3 VENDOR_VESK"},
      {"TB_CLOUD 26.10", "TB_UNKNOWN 0.0.0 VENDOR_NONE"},
      {"TB_SOMETHING 1.2.3 VENDOR_KELDRIN", "TB_UNKNOWN 1.2.3 VENDOR_KELDRIN"},
      {"TB_CLOUD 1.2.3 OTHER", "TB_CLOUD 1.2.3 VENDOR_NONE"},
      {"", "TB_UNKNOWN 0.0.0 VENDOR_NONE"},
  };
  for (const Row& row : rows) EXPECT_EQ(Text(ParseProductInfo(row.text)), row.read) << row.text;
  // A record has three numbers, so the fourth part is filled with 0.
  EXPECT_EQ(FormatFourPartVersion({TB_CLOUD, 26, 10, 40000, VENDOR_TOLVANE}), "26.10.40000.0");
}

// At most nine digits are accepted, and 999999999 fits a 32-bit int with room to spare. Leading
// zeros are allowed, so "007" gives 7. Blanks, signs and letters are refused.
TEST(ProductInfoText, BuildNumbersAndBlanks) {
  struct Row {
    const char* text;
    bool accepted;
    int value;
  } rows[] = {{"007", true, 7},          {"999999999", true, 999999999},
              {"1234567890", false, -1}, {"", false, -1},
              {"12a", false, -1},        {" 12", false, -1},
              {"-1", false, -1}};
  for (const Row& row : rows) {
    // Starts at -1 so that a refused text can be seen to leave the value untouched.
    int value = -1;
    EXPECT_EQ(ParseBuildNumber(row.text, value), row.accepted) << row.text;
    EXPECT_EQ(value, row.value) << row.text;
  }
  // Blanks, carriage returns and line feeds go from both ends, but a tab does not: trimming from
  // the right stops at the tab and keeps it.
  EXPECT_EQ(TrimBlanks(" \r\n KEY = 1\t \n"), "KEY = 1\t");
  EXPECT_EQ(TrimBlanks(" \r\n "), "");
}

// The answer to --product-info is used when it is a record. Otherwise the answer to -v decides by
// its major number: 12.5.1000 gives TB_CLOUD, 10.0.7 gives TB_ADVANCED, and 13.0.1 fits no known
// age and counts as broken. A missing vendor is no defect, but two numbers instead of three are.
TEST_F(InstalledProduct, AskedUninstallersOfEveryAge) {
  struct Row {
    const char* name;
    const char* productInfo;
    const char* version;
    const char* record;
    bool broken;
  } rows[] = {
      {"current", "TB_CLOUD 26.10.40000 VENDOR_TOLVANE\n", "",
       "TB_CLOUD 26.10.40000 VENDOR_TOLVANE", false},
      {"no vendor", "TB_CLOUD 26.10.40000\n", "", "TB_CLOUD 26.10.40000 VENDOR_NONE", false},
      {"two fields", "TB_CLOUD 26.10\n", "", "TB_UNKNOWN 0.0.0 VENDOR_NONE", true},
      {"version 12", "Usage: uninstall [OPTION...]\n", "12.5.1000\n",
       "TB_CLOUD 12.5.1000 VENDOR_NONE", false},
      {"version 13", "Usage: uninstall [OPTION...]\n", "13.0.1\n", "TB_UNKNOWN 0.0.0 VENDOR_NONE",
       true},
      {"version 10", "", "10.0.7\n", "TB_ADVANCED 10.0.7 VENDOR_NONE", false},
      {"no version", "", "unknown\n", "TB_UNKNOWN 0.0.0 VENDOR_NONE", true},
  };
  for (const Row& row : rows) {
    // A log of its own for each row, because the line about a broken uninstaller must be absent
    // from the good rows that follow a bad one.
    CapturedLog log;
    WriteUninstaller(Uninstaller(), row.productInfo, row.version);
    EXPECT_EQ(Text(GetInstalledProductInfo(Uninstaller(), Metadata())), row.record) << row.name;
    EXPECT_EQ(Has(log.Text(), ":The uninstaller of the installed product is broken or missing.\n"),
              row.broken)
        << row.name;
    // Nothing was collected beforehand, so every row first misses the map and then asks the
    // script.
    EXPECT_TRUE(Has(log.Text(),
                    ":GetInstalledProductInfo for " + Uninstaller() + " is not found in map\n"));
  }
}

TEST_F(InstalledProduct, AFailingUninstallerGivesTheZeroRecord) {
  // Both answers are well formed, so the exit status of 1 is the sole reason to reject them.
  WriteUninstaller(Uninstaller(), "TB_CLOUD 26.10.40000 VENDOR_TOLVANE\n", "26.10.40000\n", 1);
  EXPECT_EQ(Text(GetInstalledProductInfo(Uninstaller(), Metadata())),
            "TB_UNKNOWN 0.0.0 VENDOR_NONE");
}

// Version 11 was sold in two editions that answer alike, so product_install.xml beside the
// metadata has to tell them apart. Both features mean TB_STANDALONE. A readable file without
// ControlConsole means TB_ADVANCED, even when it lists nothing. A broken or missing file leaves
// the product unknown, but the version from -v is kept.
TEST_F(InstalledProduct, Version11TellsItsEditionByItsFeatureFile) {
  struct Row {
    const char* name;
    const char* features;  // null: no file
    const char* record;
  } rows[] = {
      {"both", "<r><feature_def name='KeepAndMendAgent'/><feature_def name='ControlConsole'/></r>",
       "TB_STANDALONE 11.5.100 VENDOR_NONE"},
      {"agent only", "<r><feature_def name='KeepAndMendAgent'/></r>",
       "TB_ADVANCED 11.5.100 VENDOR_NONE"},
      {"empty", "<r/>", "TB_ADVANCED 11.5.100 VENDOR_NONE"},
      {"broken", "<r>", "TB_UNKNOWN 11.5.100 VENDOR_NONE"},
      {"missing", nullptr, "TB_UNKNOWN 11.5.100 VENDOR_NONE"},
  };
  for (const Row& row : rows) {
    // A new directory for each row, so that the row without a feature file does not find the one
    // of the row before.
    TempDir dir;
    const std::string uninstaller = dir.File("uninstall");
    WriteUninstaller(uninstaller, "Usage: uninstall\n", "11.5.100\n");
    if (row.features != nullptr) WriteFileText(dir.File("product_install.xml"), row.features);
    EXPECT_EQ(Text(GetInstalledProductInfo(uninstaller, dir.File("uninstall.xml"))), row.record)
        << row.name;
  }
}

TEST_F(InstalledProduct, WithoutUninstallerTheMetadataDecides) {
  // TB_NONE says that nothing is installed. Once the metadata exists, the same missing uninstaller
  // gives TB_UNKNOWN, a product that is there but cannot be identified.
  EXPECT_EQ(Text(GetInstalledProductInfo(Uninstaller(), Metadata())), "TB_NONE 0.0.0 VENDOR_NONE");
  EXPECT_EQ(Text(GetInstalledProductInfo("", Metadata())), "TB_NONE 0.0.0 VENDOR_NONE");
  // Checked before the metadata is written, because log_ keeps everything up to the end of the
  // test.
  EXPECT_FALSE(Has(log_.Text(), "broken or missing"));
  WriteFileText(Metadata(), "<install-transaction/>");
  EXPECT_EQ(Text(GetInstalledProductInfo(Uninstaller(), Metadata())),
            "TB_UNKNOWN 0.0.0 VENDOR_NONE");
  EXPECT_TRUE(
      Has(log_.Text(), ":The uninstaller of the installed product is broken or missing.\n"));
  // A file that is not executable is no uninstaller.
  WriteFileText(Uninstaller(), "#!/bin/sh\necho TB_CLOUD 26.10.40000 VENDOR_TOLVANE\n");
  EXPECT_EQ(Text(GetInstalledProductInfo(Uninstaller(), Metadata())),
            "TB_UNKNOWN 0.0.0 VENDOR_NONE");
}

// The collection asks each uninstaller once, below a directory whose name the shell must
// not split, and the record is then taken from it.
TEST_F(InstalledProduct, CollectedRecordsAreUsedByPath) {
  const std::string library = dir_.File("lib dir");
  const std::string first = library + "/KeepAndMend/uninstall/uninstall";
  const std::string second = library + "/Other/uninstall/uninstall";
  WriteUninstaller(first, "TB_CLOUD 26.10.40000 VENDOR_TOLVANE\n", "");
  // This one answers --product-info with a usage text. Its version 12 would be recognised when
  // asked directly, but the collection takes just real records, so one entry is expected.
  WriteUninstaller(second, "Usage: x\n", "12.5.1000\n");
  CollectProductInfos(library);
  ASSERT_EQ(CollectedProductInfos().size(), 1u);
  EXPECT_TRUE(Has(log_.Text(),
                  ":CollectProductInfos " + first + ", TB_CLOUD 26.10.40000 VENDOR_TOLVANE\n"));
  // The script now gives another version. Getting the old one back proves that the record came
  // from the collection and that the script was not run again.
  WriteUninstaller(first, "TB_CLOUD 1.1.1 VENDOR_TOLVANE\n", "");
  EXPECT_EQ(Text(GetInstalledProductInfo(first, "")), "TB_CLOUD 26.10.40000 VENDOR_TOLVANE");
  EXPECT_TRUE(Has(log_.Text(),
                  ":GetInstalledProductInfo " + first + ", TB_CLOUD 26.10.40000 VENDOR_TOLVANE\n"));
  // A directory that does not exist adds nothing and keeps what was collected before.
  CollectProductInfos(dir_.File("missing"));
  EXPECT_EQ(CollectedProductInfos().size(), 1u);
}

class VersionFile : public ::testing::Test {
 protected:
  std::string File() const { return home_.File("var/ostrel/installer.version"); }

  TempDir home_;
  // Declared after home_ because its initializer uses that path. Members are destroyed in reverse
  // order, so the redirection ends before the directory goes away.
  test_support::ScopedSystemPath agentHome_{Common::SystemPath::kAgentHome, home_.path()};
  CapturedLog log_;
};

// Blanks around key and value, comments and unknown lines are ignored, and the last of two equal
// keys wins, so the build is 43601 and not 1. A missing key, a ten-digit number, build 0 or a NUL
// byte makes the file corrupted. The size limit is 4096 bytes: the 4097-byte row is padded with a
// comment line, so nothing but its size speaks against it.
TEST_F(VersionFile, GivesTheRecordOfItsThreeNumbers) {
  const std::string advanced = "MAJOR_VERSION=15\nMINOR_VERSION=0\nBUILD_NUMBER=2000\n";
  struct Row {
    const char* name;
    std::string text;
    const char* record;
    const char* logged;
  } rows[] = {
      {"advanced", advanced, "TB_ADVANCED 15.0.2000 VENDOR_TOLVANE",
       "Installed product is detected from "},
      {"cloud, comments, blanks and overrides",
       "# a comment\r\n MAJOR_VERSION = 26 \r\nMINOR_VERSION=11\nnoise\nBUILD_NUMBER=1\n"
       "BUILD_NUMBER=43601",
       "TB_CLOUD 26.11.43601 VENDOR_TOLVANE", "Installed product is detected from "},
      {"ten digits", "MAJOR_VERSION=1234567890\nMINOR_VERSION=0\nBUILD_NUMBER=2000\n",
       "TB_UNKNOWN 0.0.0 VENDOR_NONE", "is corrupted"},
      {"no minor", "MAJOR_VERSION=15\nBUILD_NUMBER=2000\n", "TB_UNKNOWN 0.0.0 VENDOR_NONE",
       "is corrupted"},
      {"build 0", "MAJOR_VERSION=15\nMINOR_VERSION=0\nBUILD_NUMBER=0\n",
       "TB_UNKNOWN 0.0.0 VENDOR_NONE", "is corrupted"},
      {"a NUL", advanced + std::string(1, '\0'), "TB_UNKNOWN 0.0.0 VENDOR_NONE", "is corrupted"},
      {"4097 bytes", advanced + std::string(4097 - advanced.size(), '#'),
       "TB_UNKNOWN 0.0.0 VENDOR_NONE", "is too large"},
      {"4096 bytes", advanced + std::string(4096 - advanced.size(), '\n'),
       "TB_ADVANCED 15.0.2000 VENDOR_TOLVANE", "Installed product is detected from "},
  };
  for (const Row& row : rows) {
    CapturedLog log;
    WriteFileText(File(), row.text);
    EXPECT_EQ(Text(DetectProductByVersionFile()), row.record) << row.name;
    EXPECT_TRUE(Has(log.Text(), row.logged)) << row.name << "\n" << log.Text();
  }
}

// The file is not written here. The result is TB_UNKNOWN and not TB_NONE, so a missing version
// file does not claim that no product is installed.
TEST_F(VersionFile, AMissingFileIsLogged) {
  EXPECT_EQ(Text(DetectProductByVersionFile()), "TB_UNKNOWN 0.0.0 VENDOR_NONE");
  EXPECT_TRUE(Has(log_.Text(), ":DetectProductByVersionFile: cannot open " + File() + "\n"));
}

class FakeRpm final : public RpmVersionSource {
 public:
  // Every query succeeds. A package other than KeepAndMendAgent adds no versions, which stands for
  // a package that is not installed.
  bool GetInstalledVersions(const std::string& name, std::vector<std::string>& versions) override {
    asked.push_back(name);
    if (name == "KeepAndMendAgent") versions.insert(versions.end(), agent.begin(), agent.end());
    return true;
  }
  std::vector<std::string> agent;
  // Keeps the names in the order of the queries, so that the test can check it.
  std::vector<std::string> asked;
};

// The higher version wins wherever it stands in the list, and surrounding blanks are trimmed.
// Build 0, a part that is no number, and two or four parts are passed over. Version 10.0.5 is not
// recognised here, although an uninstaller that reports version 10 is.
TEST(RpmDatabase, TheHighestProductVersionOfThePackages) {
  struct Row {
    std::vector<std::string> versions;
    const char* record;
  } rows[] = {
      {{"12.5.100", "26.11.43601"}, "TB_CLOUD 26.11.43601 VENDOR_TOLVANE"},
      {{"26.11.43601", "12.5.100"}, "TB_CLOUD 26.11.43601 VENDOR_TOLVANE"},
      {{" 15.1.300\n"}, "TB_ADVANCED 15.1.300 VENDOR_TOLVANE"},
      {{"10.0.5"}, "TB_UNKNOWN 0.0.0 VENDOR_NONE"},
      {{"26.11.0", "26.x.1", "26.11", "26.11.1.2"}, "TB_UNKNOWN 0.0.0 VENDOR_NONE"},
      {{}, "TB_UNKNOWN 0.0.0 VENDOR_NONE"},
  };
  for (const Row& row : rows) {
    FakeRpm rpm;
    rpm.agent = row.versions;
    EXPECT_EQ(Text(DetectProductByRpmDb(&rpm, {"dkms", "KeepAndMendAgent"})), row.record);
    // The names were given the other way round. A capital K sorts before a small d, so the agent
    // is asked first.
    EXPECT_EQ(rpm.asked, (std::vector<std::string>{"KeepAndMendAgent", "dkms"})) << "sorted";
  }
  // Without a source there is nothing to query, and the zero record comes back instead of a crash.
  EXPECT_EQ(Text(DetectProductByRpmDb(nullptr, {"KeepAndMendAgent"})),
            "TB_UNKNOWN 0.0.0 VENDOR_NONE");
}

TEST(EditionSwitch, UnattendedGoesOn) {
  // With nobody to ask, the switch counts as confirmed, so an unattended run does not stop here.
  EXPECT_TRUE(ConfirmEditionSwitch({TB_ADVANCED, 12, 5, 12800, VENDOR_TOLVANE}));
}

// On screen the warning offers "OK" (the default) and "Exit", which ends the run.
TEST(EditionSwitch, ExitRefusesTheSwitch) {
  test_support::FreshRun run;
  test_support::ScriptedOperator op;
  // No answer is prepared yet, so the default button is taken and the switch goes on.
  EXPECT_TRUE(ConfirmEditionSwitch({TB_ADVANCED, 12, 5, 12800, VENDOR_TOLVANE}));
  // The answer is tied to the product name and version in the warning, which shows that the three
  // numbers of the record reach the screen.
  op.AnswerContaining("Tolvane Backup 12.5.12800", "Exit");
  EXPECT_FALSE(ConfirmEditionSwitch({TB_ADVANCED, 12, 5, 12800, VENDOR_TOLVANE}));
  // The first question, the one answered by default. at() throws if none was recorded, where plain
  // indexing would be undefined.
  const Setup::Question question = op.Questions().at(0);
  EXPECT_EQ(question.title, "Warning");
  EXPECT_EQ(question.buttons, (std::vector<std::string>{"OK", "Exit"}));
  // The index into buttons, so the default is "OK".
  EXPECT_EQ(question.focus, 0u);
  EXPECT_FALSE(question.note.empty());
}

}  // namespace
