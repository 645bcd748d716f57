// The rpm database helpers: the command lines they run (against the recording runner), which
// database directories they trust and how the custom database is found and copied.
#include "engine/method/rpm_database.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/linux/system_paths.h"
#include "support/captured_log.h"
#include "support/has_text.h"
#include "support/recording_runner.h"
#include "support/rpm_db_question.h"
#include "support/run_reset.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPrefix = "LD_LIBRARY_PATH=\"${TOLVANE_SAVED_LD_LIBRARY_PATH:-}\" ";

std::string Saved(const std::string& command) { return kPrefix + command; }

// The query IsRpmDbAt runs for a home directory.
std::string OwnerQuery(const std::string& home) {
  return Saved("rpm -q -f '/usr/lib/Tolvane' --dbpath '" + home + "/.rpmdb' >/dev/null 2>&1");
}

using test_support::Has;

// A slash at the end of the directory is not doubled: "/root/" gives "/root/.rpmdb", and "/" alone
// gives "/.rpmdb".
TEST(RpmDatabase, NamesTheDatabaseBelowADirectory) {
  EXPECT_EQ(AppendRpmDbDir("/var/lib/Tolvane"), "/var/lib/Tolvane/.rpmdb");
  EXPECT_EQ(AppendRpmDbDir("/root/"), "/root/.rpmdb");
  EXPECT_EQ(AppendRpmDbDir("/"), "/.rpmdb");
  EXPECT_EQ(CustomRpmDbDir(), "/var/lib/Tolvane/.rpmdb");
  EXPECT_EQ(WithSavedLibraryPath("rpm -qa"), Saved("rpm -qa"));
}

// Two conditions must hold: the .rpmdb directory exists, and rpm, asked with that database, finds
// an owner for the product directory. The first is checked before any command is run.
TEST(RpmDatabase, ADatabaseCountsOnlyWhenItKnowsTheProduct) {
  test_support::TempDir dir;
  test_support::RecordingRunner runner;
  EXPECT_FALSE(IsRpmDbAt(dir.path()));
  EXPECT_TRUE(runner.Lines().empty()) << "no directory, no query";
  fs::create_directory(dir.File(".rpmdb"));
  runner.Answer(OwnerQuery(dir.path()), 1);
  EXPECT_FALSE(IsRpmDbAt(dir.path()));
  runner.Answer(OwnerQuery(dir.path()), 0);
  // The added slash must still produce the query scripted without one, which shows that the path
  // is normalised before it goes into the command line.
  EXPECT_TRUE(IsRpmDbAt(dir.path() + "/"));
  EXPECT_EQ(runner.Lines().size(), 2u);
}

// The capability is put in single quotes, and a quote inside it becomes '\'' so that it cannot
// close them. Thus x'; rm -rf / stays one argument. The second parameter selects the custom
// database by adding --dbpath.
TEST(RpmDatabase, AsksForProvidersWithTheCapabilityQuoted) {
  test_support::FreshRun run;
  test_support::TempDir dir;
  test_support::RecordingRunner runner;
  test_support::AnswerRpmDbPath(runner, dir.path());  // the system's database is there
  runner.Answer(Saved("rpm -q --whatprovides 'libfoo.so.1()(64bit)' >/dev/null 2>&1"), 0);
  runner.Answer(Saved("rpm -q --whatprovides 'x'\\''; rm -rf /' --dbpath "
                      "/var/lib/Tolvane/.rpmdb >/dev/null 2>&1"),
                1);
  EXPECT_TRUE(RpmWhatProvides("libfoo.so.1()(64bit)", false));
  EXPECT_FALSE(RpmWhatProvides("x'; rm -rf /", true));
  // Three calls: the question for the system's database path, then one provider query for each of
  // the two lookups.
  ASSERT_EQ(runner.Calls().size(), 3u);
  EXPECT_EQ(runner.Calls()[0].line, test_support::kRpmDbPathQuestion);
  EXPECT_EQ(runner.Calls()[1].kind, test_support::RecordingRunner::Kind::System);
}

// The set type already gives uniqueness and byte order, so the test only checks that root's home
// is in it and that an account without a home adds no empty entry.
TEST(RpmDatabase, ListsEveryHomeOnceInByteOrder) {
  const std::set<std::string> homes = GetHomeDirectories();
  // getpwuid returns static storage that a later passwd lookup may overwrite, so it is called
  // after the list is built and its result is used at once.
  const passwd* root = getpwuid(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(homes.count(root->pw_dir), 1u);
  EXPECT_EQ(homes.count(""), 0u);
}

struct TrustCase {
  const char* label;
  // Real modes here are not zero, which leaves 0 free to mark the link case.
  mode_t mode;      // 0: a link to a good directory
  bool otherOwner;  // owned by nobody (needs root to set up)
  bool trusted;
};

class RpmDatabaseTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(RpmDatabaseTrust, TakesOnlyRootsOwnDirectories) {
  const TrustCase& c = GetParam();
  // Without root the directories made below would belong to the current user, and the rows that
  // expect acceptance would fail for the wrong reason.
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the directories must belong to root";
  test_support::TempDir dir;
  const std::string db = dir.File(".rpmdb");
  if (c.mode == 0) {
    fs::create_directory(dir.File("real"));
    fs::create_directory_symlink(dir.File("real"), db);
  } else {
    fs::create_directory(db);
    // The mode is set by chmod because create_directory is subject to the umask, which could strip
    // the very write bits a row is about.
    ASSERT_EQ(chmod(db.c_str(), c.mode), 0);
  }
  if (c.otherOwner) {
    // lchown changes the entry itself and would not follow a link to its target.
    ASSERT_EQ(lchown(db.c_str(), 65534, 65534), 0);
  }
  EXPECT_EQ(IsTrustedRpmDbDir(db), c.trusted);
}

// Acceptance needs a real directory, owner root, and no write bit for group or others. 0775 fails
// on the group bit 020 and 0757 on the others bit 002, while reading by others, as in 0755, does
// no harm.
INSTANTIATE_TEST_SUITE_P(Cases, RpmDatabaseTrust,
                         ::testing::Values(TrustCase{"RootOnly", 0755, false, true},
                                           TrustCase{"RootPrivate", 0700, false, true},
                                           TrustCase{"GroupWritable", 0775, false, false},
                                           TrustCase{"OthersWritable", 0757, false, false},
                                           TrustCase{"OtherAccount", 0755, true, false},
                                           TrustCase{"Link", 0, false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// Needs no root: both paths are refused whoever owns them, as neither is a directory.
TEST(RpmDatabaseTrust, AMissingOrPlainFileIsNoDatabase) {
  test_support::TempDir dir;
  EXPECT_FALSE(IsTrustedRpmDbDir(dir.File("missing")));
  test_support::WriteFileText(dir.File("file"), "x");
  EXPECT_FALSE(IsTrustedRpmDbDir(dir.File("file")));
}

// The product data directory and homes in a temporary directory, rpm's answers scripted.
class PrepareDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the databases must belong to root";
    // Commands are only recorded, so a cp that "succeeds" leaves nothing on disk. A test that
    // needs the copy has to create it beforehand.
    runner_.SetDefault(0);  // mkdir and cp succeed
  }
  // Makes a home and scripts rpm's answer for it. The answer is set even without a database, so
  // that a query that should not happen shows up in the recorded lines rather than going
  // unanswered.
  std::string Home(const std::string& name, bool withDb, bool knowsProduct) {
    const std::string home = dir_.File(name);
    fs::create_directories(home);
    if (withDb) fs::create_directory(home + "/.rpmdb");
    runner_.Answer(OwnerQuery(home), knowsProduct ? 0 : 1);
    return home;
  }
  std::string Data() const { return dir_.File("data"); }

  test_support::TempDir dir_;
  // Initialised from dir_, so it has to stay declared after it: members are built in declaration
  // order.
  test_support::ScopedSystemPath data_{Common::SystemPath::kProductDataDir, dir_.File("data")};
  test_support::RecordingRunner runner_;
  test_support::CapturedLog log_;
};

TEST_F(PrepareDatabase, KeepsTheProductsOwnDatabase) {
  fs::create_directories(Data() + "/.rpmdb");
  runner_.Answer(OwnerQuery(Data()), 0);
  PrepareCustomRpmDatabase({Home("root", true, true)});
  // One recorded line means the home was not even queried, although it too holds a matching
  // database: the product's own one ends the search.
  EXPECT_EQ(runner_.Lines(), std::vector<std::string>{OwnerQuery(Data())});
  EXPECT_TRUE(Has(log_.Text(), "RPM DB was found in " + Data() + ".\n"));
}

// Each home fails or passes at a different step. The first belongs to another account, the second
// has no database, the third's does not know the product, the fourth is taken, and the fifth shows
// that the search stops there.
TEST_F(PrepareDatabase, CopiesTheFirstTrustedHomeDatabase) {
  const std::string planted = Home("a-user", true, true);
  ASSERT_EQ(chown((planted + "/.rpmdb").c_str(), 65534, 65534), 0);
  const std::string none = Home("b-none", false, false);
  const std::string other = Home("c-other", true, false);
  const std::string root = Home("d-root", true, true);
  const std::string later = Home("e-later", true, true);
  // What cp would leave: the copy belongs to root like its source.
  fs::create_directories(Data() + "/.rpmdb");
  // The directory made above already exists when the search starts, so rpm must answer no for it;
  // otherwise it would be kept and nothing copied.
  runner_.Answer(OwnerQuery(Data()), 1);
  PrepareCustomRpmDatabase({planted, none, other, root, later});
  const std::string text = log_.Text();
  EXPECT_TRUE(Has(text, "RPM DB was not found in " + Data() + ". Trying to detect"));
  EXPECT_TRUE(Has(text, "RPM DB in " + planted + "/.rpmdb is not a directory of root"));
  EXPECT_TRUE(Has(text, "RPM DB was found in " + root + " directory.\n"));
  EXPECT_TRUE(Has(text, "RPM DB successfully copied to " + Data() + ".\n"));
  // What is absent matters as much: no query for the first home, because ownership is checked
  // before rpm is asked, none for the second, and none for the fifth.
  const std::vector<std::string> expected = {OwnerQuery(Data()), OwnerQuery(other),
                                             OwnerQuery(root), "mkdir -p " + Data(),
                                             "cp -a '" + root + "/.rpmdb' " + Data() + "/.rpmdb"};
  EXPECT_EQ(runner_.Lines(), expected);
}

TEST_F(PrepareDatabase, RemovesACopyThatIsNotRoots) {
  const std::string root = Home("root", true, true);
  fs::create_directories(Data() + "/.rpmdb");
  // Stands for a copy that arrives writable by everyone. The result is checked again after cp,
  // even though the source passed, and a copy that fails the check is deleted.
  ASSERT_EQ(chmod((Data() + "/.rpmdb").c_str(), 0777), 0);
  runner_.Answer(OwnerQuery(Data()), 1);
  PrepareCustomRpmDatabase({root});
  EXPECT_FALSE(fs::exists(Data() + "/.rpmdb"));
  EXPECT_TRUE(Has(log_.Text(), "The copied RPM DB in " + Data() + "/.rpmdb is not"));
}

TEST_F(PrepareDatabase, AFailedCopyAndNoDatabaseAreOnlyLogged) {
  const std::string root = Home("root", true, true);
  // No answer is scripted for the data directory: it does not exist here, so rpm is not asked
  // about it. Only cp fails, while mkdir takes the default 0.
  runner_.AnswerContaining("cp -a ", 1);
  PrepareCustomRpmDatabase({root});
  EXPECT_TRUE(Has(log_.Text(), "Failed to copy RPM DB to " + Data() + ".\n"));

  test_support::CapturedLog second;
  PrepareCustomRpmDatabase({Home("none", false, false)});
  EXPECT_TRUE(Has(second.Text(), "Location of RPM DB was not detected.\n"));
}

// The product's own database as a creation cut short leaves it, and rpm's answers scripted.
class RepairDatabase : public PrepareDatabase {
 protected:
  std::string Database() const { return Data() + "/.rpmdb"; }
  std::string Rpm(const std::string& operation) const {
    return Saved("rpm " + operation + " --dbpath '" + Database() + "' >/dev/null 2>&1");
  }
  // Creates the database directory and writes the given files as name and content. An empty
  // content makes a file of zero bytes, which the repair tells apart from one with data.
  void Files(const std::vector<std::pair<std::string, std::string>>& files) const {
    fs::create_directories(Database());
    for (const auto& [name, bytes] : files)
      test_support::WriteFileText(Database() + "/" + name, bytes);
  }
};

// What decides is whether "rpm -qa" can read the database, not the file sizes: the file is empty
// here, yet a query that succeeds ends the matter without a log line.
TEST_F(RepairDatabase, AUsableOrMissingDatabaseIsLeftAlone) {
  RepairCustomRpmDatabase();
  EXPECT_TRUE(runner_.Lines().empty()) << "no database yet: rpm makes it";
  Files({{"rpmdb.sqlite", ""}});
  runner_.Answer(Rpm("-qa"), 0);
  RepairCustomRpmDatabase();
  EXPECT_EQ(runner_.Lines(), std::vector<std::string>{Rpm("-qa")});
  EXPECT_TRUE(log_.Text().empty()) << log_.Text();
}

TEST_F(RepairDatabase, ARebuildThatHelpsIsEnough) {
  Files({{"rpmdb.sqlite", "data"}});
  // Answers to the same line are used in the order given: the first query fails, the one after the
  // rebuild succeeds. The rebuild itself takes the default 0.
  runner_.Answer(Rpm("-qa"), 1);
  runner_.Answer(Rpm("-qa"), 0);
  RepairCustomRpmDatabase();
  EXPECT_EQ(runner_.Lines(),
            (std::vector<std::string>{Rpm("-qa"), Rpm("--rebuilddb"), Rpm("-qa")}));
  EXPECT_TRUE(runner_.Calls()[1].options.cleanLibraryEnvironment);
  EXPECT_TRUE(Has(log_.Text(), "RPM DB in " + Database() + " cannot be used, rebuilding it."));
  EXPECT_TRUE(Has(log_.Text(), "RPM DB in " + Database() + " rebuilt.\n"));
  EXPECT_EQ(test_support::ReadFileText(Database() + "/rpmdb.sqlite"), "data");
}

// The full course of the repair: query, rebuild, query again, move aside, initdb, final query. The
// name ".broken" is already taken, so the move must pick ".broken.1" and leave the older directory
// alone.
TEST_F(RepairDatabase, AnEmptyOneIsMovedAsideAndMadeAnew) {
  fs::create_directories(Database() + ".broken");
  // The -shm file has 32768 bytes and still does not count as data. SQLite keeps only an index of
  // the write-ahead log there, which it can build again.
  Files({{"rpmdb.sqlite", ""}, {".rpm.lock", ""}, {"rpmdb.sqlite-shm", std::string(32768, 's')}});
  runner_.Answer(Rpm("-qa"), 1);
  runner_.Answer(Rpm("-qa"), 1);
  runner_.Answer(Rpm("-qa"), 0);
  RepairCustomRpmDatabase();
  EXPECT_EQ(runner_.Lines(), (std::vector<std::string>{Rpm("-qa"), Rpm("--rebuilddb"), Rpm("-qa"),
                                                       Rpm("--initdb"), Rpm("-qa")}));
  EXPECT_TRUE(fs::exists(Database() + ".broken.1/rpmdb.sqlite")) << "kept, under a free name";
  EXPECT_TRUE(Has(log_.Text(), "RPM DB in " + Database() + " held no data, moved it aside to " +
                                   Database() + ".broken.1.\n"));
  EXPECT_TRUE(Has(log_.Text(), "RPM DB in " + Database() + " made anew.\n"));
}

// A database that may hold records is not moved, even when it stays unusable. In the second round
// the main file is empty but the -wal file is not, and committed changes can live there before
// SQLite writes them back.
TEST_F(RepairDatabase, OneThatHoldsDataStaysWhereItIs) {
  for (const auto& files : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {{"rpmdb.sqlite", "SQLite format 3"}},
           {{"rpmdb.sqlite", ""}, {"rpmdb.sqlite-wal", "w"}}}) {
    // The rounds share one directory, so the files of the first have to go before the second lays
    // out its own.
    fs::remove_all(Database());
    Files(files);
    // This single answer serves both queries, the one before the rebuild and the one after it.
    runner_.Answer(Rpm("-qa"), 1);
    RepairCustomRpmDatabase();
    EXPECT_TRUE(fs::exists(Database() + "/rpmdb.sqlite"));
    EXPECT_FALSE(fs::exists(Database() + ".broken"));
    EXPECT_TRUE(Has(log_.Text(), "RPM DB in " + Database() +
                                     " is still unusable and holds data, left as it is."));
  }
}

// rpm's failed rebuild leaves "<database>rebuilddb.<pid>" empty beside the database: it
// goes; what is not such an empty directory stays.
TEST_F(RepairDatabase, TheEmptyDirectoryOfAFailedRebuildGoes) {
  Files({{"rpmdb.sqlite", ""}});
  const std::string leftover = Database() + "rebuilddb.4242";
  runner_.Answer(Rpm("-qa"), 1);
  // The predicate is used for its side effect: it creates the leftover at the moment the rebuild
  // runs. It returns false, so it answers nothing, the 0 below goes unused and the line falls
  // through to the other answers.
  runner_.AnswerIf(
      [&](const std::string& line) {
        if (line == Rpm("--rebuilddb")) fs::create_directory(leftover);
        return false;
      },
      0);
  // Three neighbours that must survive, each missing one condition: 77 is not empty, x1 does not
  // end in digits alone, and 55 is a link, though the directory it points to is empty.
  fs::create_directories(Database() + "rebuilddb.77");
  test_support::WriteFileText(Database() + "rebuilddb.77/Packages", "data");
  fs::create_directories(Database() + "rebuilddb.x1");
  fs::create_directories(Data() + "/elsewhere");
  fs::create_directory_symlink(Data() + "/elsewhere", Database() + "rebuilddb.55");
  RepairCustomRpmDatabase();
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(
      Has(log_.Text(), "Removed the empty " + leftover + " the rebuild of the RPM DB left.\n"))
      << log_.Text();
  EXPECT_EQ(test_support::ReadFileText(Database() + "rebuilddb.77/Packages"), "data");
  EXPECT_TRUE(fs::exists(Database() + "rebuilddb.x1"));
  EXPECT_TRUE(fs::is_symlink(Database() + "rebuilddb.55"));
  EXPECT_TRUE(fs::exists(Data() + "/elsewhere"));
}

TEST(RpmVersions, ListsEachVersionRpmPrints) {
  test_support::RecordingRunner runner;
  // The doubled backslash leaves \n in the command as two characters, which rpm itself turns into
  // a line end after each version.
  const std::string custom = Saved(
      "rpm -q --qf '%{VERSION}\\n' 'KeepAndMendAgent' --dbpath "
      "'/var/lib/Tolvane/.rpmdb' 2>/dev/null");
  // The blank line is skipped and the last version counts without a newline. Results are appended,
  // so the entry already in the vector stays in front.
  runner.Answer(custom, 0, "26.11.43601\n\n12.5.100");
  std::vector<std::string> versions{"kept"};
  EXPECT_TRUE(QueryInstalledRpmVersions("KeepAndMendAgent", true, versions));
  EXPECT_EQ(versions, (std::vector<std::string>{"kept", "26.11.43601", "12.5.100"}));
  ASSERT_EQ(runner.Calls().size(), 1u);
  EXPECT_TRUE(runner.Calls()[0].options.cleanLibraryEnvironment);

  // With a failing status the output is thrown away: "junk" must not appear, and the caller's
  // vector is left as it was. This query goes to the system's database, so it carries no --dbpath.
  runner.Answer(Saved("rpm -q --qf '%{VERSION}\\n' 'absent' 2>/dev/null"), 1, "junk\n");
  std::vector<std::string> none{"kept"};
  EXPECT_FALSE(QueryInstalledRpmVersions("absent", false, none));
  EXPECT_EQ(none, std::vector<std::string>{"kept"});
}

}  // namespace
