// The system's rpm database as the run's questions reach it: read where it exists, an
// empty database of the run where rpm has none (its first question would make one), and
// what the run's commands made of it taken away at the end when it holds no package.
#include "run/sysfacts/system_rpm_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/linux/system_paths.h"
#include "run/util/temp_file_list.h"
#include "support/captured_log.h"
#include "support/recording_runner.h"
#include "support/rpm_db_question.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPrefix = "LD_LIBRARY_PATH=\"${TOLVANE_SAVED_LD_LIBRARY_PATH:-}\" ";
const std::string& kWhere = test_support::kRpmDbPathQuestion;

class SystemRpmDb : public ::testing::Test {
 protected:
  SystemRpmDb() {
    fs::create_directories(tmp_);
    runner_.SetDefault(0);
  }
  // rpm keeps its database in the test's home.
  void RpmSays(const std::string& database) { test_support::AnswerRpmDbPath(runner_, database); }
  std::string Database() const { return home_.File(".rpmdb"); }
  // The run's empty database named by an option " --dbpath '<dir>'".
  static std::string StandIn(const std::string& option) {
    const std::string head = " --dbpath '";
    if (option.rfind(head, 0) != 0 || option.back() != '\'') return {};
    return option.substr(head.size(), option.size() - head.size() - 1);
  }
  int Count(const std::string& line) const {
    int count = 0;
    for (const std::string& run : runner_.Lines()) count += run == line;
    return count;
  }

  test_support::FreshRun run_;
  test_support::TempDir home_;
  std::string tmp_ = home_.File("tmp");
  test_support::ScopedSystemPath temp_{Common::SystemPath::kDefaultTempDir, tmp_};
  test_support::RecordingRunner runner_;
  test_support::CapturedLog log_;
};

TEST_F(SystemRpmDb, AnExistingDatabaseIsReadAsItIs) {
  RpmSays(Database());
  fs::create_directories(Database());
  EXPECT_EQ(SystemRpmDbOption(), "");
  EXPECT_EQ(SystemRpmDbOption(), "");
  EXPECT_EQ(Count(kWhere), 1) << "rpm is asked once a run";
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(SystemRpmDb, WithoutOneTheQuestionsGoToAnEmptyDatabaseOfTheRun) {
  RpmSays(Database());
  const std::string option = SystemRpmDbOption();
  const std::string standIn = StandIn(option);
  ASSERT_FALSE(standIn.empty()) << option;
  EXPECT_EQ(fs::path(standIn).parent_path(), fs::path(tmp_));
  EXPECT_EQ(fs::path(standIn).filename().string().rfind("mvsetup-rpmdb.", 0), 0u) << standIn;
  struct stat info {};
  ASSERT_EQ(stat(standIn.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(SystemRpmDbOption(), option) << "one directory serves the whole run";
  EXPECT_FALSE(fs::exists(Database()));
  EXPECT_NE(log_.Text().find("No RPM DB in " + Database() +
                             ": questions to the system's RPM DB go to the empty " + standIn),
            std::string::npos)
      << log_.Text();
  // A database that appears meanwhile (a package installed into it) is read from then on.
  fs::create_directories(Database());
  EXPECT_EQ(SystemRpmDbOption(), "");
  RunTempFiles().RemoveAll();
  EXPECT_FALSE(fs::exists(standIn)) << "the run's end removes it";
}

class RpmDoesNotSay : public SystemRpmDb, public ::testing::WithParamInterface<const char*> {};

TEST_P(RpmDoesNotSay, TheQuestionsStayAsTheyWere) {
  RpmSays(GetParam());
  EXPECT_EQ(SystemRpmDbOption(), "");
  EXPECT_TRUE(fs::is_empty(tmp_));
}

INSTANTIATE_TEST_SUITE_P(Answers, RpmDoesNotSay,
                         ::testing::Values("", "%{_dbpath}", "relative/.rpmdb", "/a\n/b"));

TEST_F(SystemRpmDb, ARunWhoseRpmCannotSayAsksOnce) {
  runner_.Answer(kWhere, 127, "");
  runner_.Answer(kWhere, 0, Database() + "\n");
  EXPECT_EQ(SystemRpmDbOption(), "");
  EXPECT_EQ(SystemRpmDbOption(), "");
  EXPECT_EQ(Count(kWhere), 1);
  EXPECT_TRUE(fs::is_empty(tmp_));
}

// What the run's commands made of the database (dkms asks rpm from a package's scripts)
// goes when it holds no package; one with packages, or one the run found, stays.
struct LeftCase {
  const char* name;
  bool thereAtFirst;
  const char* packages;  // what "rpm -qa" lists in it
  bool removed;
};

class MadeByTheRun : public SystemRpmDb, public ::testing::WithParamInterface<LeftCase> {};

TEST_P(MadeByTheRun, GoesOnlyWhenItHoldsNoPackage) {
  const LeftCase& c = GetParam();
  if (c.removed && geteuid() != 0) GTEST_SKIP() << "needs root: only root's database is taken";
  RpmSays(Database());
  if (c.thereAtFirst) fs::create_directories(Database());
  SystemRpmDbOption();
  fs::create_directories(Database());
  test_support::WriteFileText(Database() + "/rpmdb.sqlite", "db");
  runner_.Answer(std::string(kPrefix) + "rpm -qa --dbpath '" + Database() + "' 2>/dev/null", 0,
                 c.packages);
  RemoveRpmDbMadeByTheRun();
  EXPECT_EQ(!fs::exists(Database()), c.removed);
  EXPECT_EQ(log_.Text().find("Removed the RPM DB " + Database()) != std::string::npos, c.removed)
      << log_.Text();
}

INSTANTIATE_TEST_SUITE_P(Cases, MadeByTheRun,
                         ::testing::Values(LeftCase{"Empty", false, "", true},
                                           LeftCase{"HoldsPackages", false, "dkms-3.0-1\n", false},
                                           LeftCase{"ThereAtFirst", true, "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SystemRpmDb, ADatabaseOthersMayWriteIsNotTouched) {
  RpmSays(Database());
  SystemRpmDbOption();
  fs::create_directories(Database());
  fs::permissions(Database(), fs::perms::others_write, fs::perm_options::add);
  RemoveRpmDbMadeByTheRun();
  EXPECT_TRUE(fs::exists(Database()));
  EXPECT_NE(log_.Text().find("is not root's alone, kept."), std::string::npos) << log_.Text();
}

}  // namespace
