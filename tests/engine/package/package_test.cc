// The package model with scripted rpm answers: what a bundle package asks rpm and keeps,
// list splitting, name dependencies and their substitutions, packages of the uninstall
// metadata and the lookups of a package list.
#include "engine/package/package.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/engine_test_util.h"
#include "engine/package/rpm_query.h"
#include "run/errors/installer_error.h"
#include "support/raised_message.h"
#include "support/recording_runner.h"
#include "support/rpm_db_question.h"

namespace {

using engine_test::EngineFixture;
using engine_test::Xml;
using test_support::RecordingRunner;

// Checks the package model without a real rpm: a recording runner returns scripted output and
// keeps the commands it was asked. The raw file answer is parsed first by itself, then through
// packages made from a small zip bundle, where one query has to serve the later questions.
// Requirements become name dependencies, which may be renamed depending on the bash or C library
// version found. Packages described by XML elements cover the uninstall metadata, and they also
// fill the lists whose lookup order and ownership are tested at the end.
std::string Utf8(const Processor::String& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Goes through GetName, so the names are those after any substitution, not the raw ones from rpm.
std::vector<std::string> Names(const DependencyList& list) {
  std::vector<std::string> names;
  for (const auto& dependency : list) names.push_back(Utf8(dependency->GetName()));
  return names;
}

// Prints bash's major version alone. The runner matches commands as text, so this must equal what
// the dependency code asks.
constexpr const char* kBash = "echo ${BASH_VERSINFO[0]}";
// The doubled backslashes leave a backslash and an n in the command, which rpm itself turns into
// line ends. Square brackets repeat their content for each entry of a list tag, so a list is one
// line of quoted words with a space after each. The order of fields here is the order in which the
// parser takes them, so the two must change together.
constexpr const char* kFileQueryFormat =
    "%{NAME:shescape}\\n%{SUMMARY:shescape}\\n%{DESCRIPTION:shescape}\\n"
    "%{VERSION:shescape}\\n%{RELEASE:shescape}\\n%{VENDOR:shescape}\\n%{SIZE}\\n"
    "[%{REQUIRENAME:shescape} ]\\n[%{CONFLICTNAME:shescape} ]\\n[%{OBSOLETENAME:shescape} ]\\n";

// rpm's answer to the file query: one field per line (six attributes, the size, three
// lists), every string shell-quoted.
std::string AnswerOf(const std::vector<std::string>& fields) {
  std::string output;
  // A field may itself hold line ends. They go in unchanged, so the number of lines can exceed the
  // number of fields and the parser has to follow the quotes.
  for (const std::string& field : fields) output += field + "\n";
  return output;
}

// The output is kept as raw text so that a case can also be empty or broken off in the middle of a
// quote.
struct ParseCase {
  const char* name;
  std::string output;
  const char* summary;
  const char* size;
  std::vector<std::string> requirements;
  std::vector<std::string> conflicts;
};

class FileAnswer : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FileAnswer, TakesTheQuotingOffAndSplitsOnlyOutsideQuotes) {
  const ParseCase& c = GetParam();
  const RpmFileAnswer answer = ParseRpmFileAnswer(c.output);
  EXPECT_EQ(answer.attributes[kAttributeSummary], c.summary);
  EXPECT_EQ(answer.size, c.size);
  EXPECT_EQ(answer.requirements, c.requirements);
  EXPECT_EQ(answer.conflicts, c.conflicts);
}

// In the second case the quote is closed, an escaped quote follows and a new quote opens, so the
// pieces join to "it's". Its semicolon and line end are inside quotes and split nothing, and "(a
// or b)" stays one requirement despite its spaces. A quoted empty word is still an entry: '' 'x'
// gives two. The answer cut short has no closing quote, yet the summary keeps "Half" and the
// fields after it stay empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileAnswer,
    ::testing::Values(
        ParseCase{"Plain",
                  AnswerOf({"'pkg'", "'A summary'", "'Text'", "'1.0'", "'1'", "(none)", "42",
                            "'a' 'b' ", "'old' ", ""}),
                  "A summary",
                  "42",
                  {"a", "b"},
                  {"old"}},
        ParseCase{"SeparatorsInsideValues",
                  AnswerOf({"'pkg'", "'it'\\''s; a\nsummary'", "'line one\n\nline two'", "'1.0'",
                            "'1'", "'V'", "7", "'(a or b)' '/bin/sh' ", "", ""}),
                  "it's; a\nsummary",
                  "7",
                  {"(a or b)", "/bin/sh"},
                  {}},
        ParseCase{"EmptyQuotedValues",
                  AnswerOf({"'pkg'", "''", "''", "'1.0'", "''", "''", "0", "'' 'x' ", "", ""}),
                  "",
                  "0",
                  {"", "x"},
                  {}},
        ParseCase{"FailedQuery", "", "", "", {}, {}},
        ParseCase{"CutShort", "'pkg'\n'Half", "Half", "", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A line end just before the closing quote belongs to the value. The missing vendor comes without
// quotes and is taken as it stands. An empty list line gives no entries, unlike a quoted empty
// word, which gives one.
TEST(FileAnswer, KeepsTheDescriptionsLineEndsAndRpmsWordForAMissingTag) {
  const RpmFileAnswer answer =
      ParseRpmFileAnswer(AnswerOf({"'pkg'", "'S'", "'line one\n\nline two\n'", "'1.0'", "'1'",
                                   "(none)", "1", "", "", "'gone' 'older' "}));
  EXPECT_EQ(answer.attributes[kAttributeName], "pkg");
  EXPECT_EQ(answer.attributes[kAttributeDescription], "line one\n\nline two\n");
  EXPECT_EQ(answer.attributes[kAttributeVendor], "(none)");
  EXPECT_TRUE(answer.requirements.empty());
  EXPECT_EQ(answer.obsoletes, (std::vector<std::string>{"gone", "older"}));
}

// Supplies a package extracted from a one-package bundle and the exact rpm command expected for
// it. The command contains the path of the extracted file, so it depends on the fixture's
// temporary directory.
class BundlePackage : public EngineFixture {
 protected:
  std::unique_ptr<Package> Make(const char16_t* name) {
    // The entry's content need not be a real RPM, since the tests that question the package take
    // rpm's answers from the runner.
    UseBundle(test_support::BuildZip({{"pkg-1.0-1.noarch.rpm", "not really an rpm", 8},
                                      {"padding", std::string(5000, 'p'), 0}})
                  .bytes);
    return CreatePackageRPM(name, temp_.path());
  }
  std::string Query(const char* format) {
    return "rpm -qp '" + temp_.File("pkg-1.0-1.noarch.rpm") + "' --queryformat '" + format + "'";
  }
};

TEST_F(BundlePackage, AsksRpmOnceAndServesEveryQuestionFromTheAnswer) {
  RecordingRunner runner;
  std::unique_ptr<Package> package = Make(u"pkg-1.0-1.noarch.rpm");
  EXPECT_STREQ(package->GetFilePath(), temp_.File("pkg-1.0-1.noarch.rpm").c_str());
  EXPECT_TRUE(package->IsRpmFile());
  // Building the command does not run it, so the answer can be registered before the first getter
  // triggers the query.
  const std::string query = MakeRpmFileQueryCommand(*package);
  EXPECT_EQ(query, Query(kFileQueryFormat));
  // The summary carries the UTF-8 bytes C2 A0, the no-break space. The getter must return ordinary
  // spaces in their place.
  runner.Answer(
      query, 0,
      AnswerOf({"'pkg'", "'A\xC2\xA0summary\xC2\xA0with\xC2\xA0no-break spaces'", "'Text'", "'1.0'",
                "'1'", "(none)", "1234", "'rpmlib(CompressedFileNames)' '/bin/sh' '' 'dkms' ",
                "'old-agent' ", ""}));
  runner.Answer(kBash, 0, "5\n");
  EXPECT_EQ(Utf8(package->GetName()), "pkg");
  EXPECT_EQ(Utf8(package->GetSummary()), "A summary with no-break spaces");
  EXPECT_EQ(Utf8(package->GetFullName()), "pkg-1.0-1");
  EXPECT_EQ(Utf8(package->GetVendor()), "(none)");
  // The second round must give the same results from the stored answer. The lists that start with
  // "x" also show that their old content is replaced, even when the package has nothing to put in.
  for (int use = 0; use < 2; ++use) {
    EXPECT_EQ(package->GetSize(), 1234u);
    DependencyList requirements;
    package->GetRequires(requirements);
    // The empty requirement and rpm's own rpmlib entry are both passed on. With bash 5 dkms keeps
    // its name.
    EXPECT_EQ(Names(requirements),
              (std::vector<std::string>{"rpmlib(CompressedFileNames)", "/bin/sh", "", "dkms"}));
    std::vector<std::string> conflicts = {"x"};
    package->GetConflicts(conflicts);
    EXPECT_EQ(conflicts, std::vector<std::string>{"old-agent"});
    std::vector<std::string> obsoletes = {"x"};
    package->GetObsoletes(obsoletes);
    EXPECT_TRUE(obsoletes.empty());
  }
  // Four children for four requirements, the empty one included. The conflict adds no child.
  EXPECT_EQ(package->ToXml()->Children.size(), 4u);
  // The full command record fixes the order as well: the rpm database question, the file query,
  // then bash. A repeated query from a later getter would add a line here.
  EXPECT_EQ(runner.Lines(),
            (std::vector<std::string>{test_support::kRpmDbPathQuestion, query, kBash}))
      << "one query for the file; the dkms requirement asks bash once";
}

// A failure counts as an answer. If empty results were taken to mean "not asked yet", each getter
// would run rpm again and the record below would grow.
TEST_F(BundlePackage, AFailedQueryLeavesEverythingEmptyAndIsNotRepeated) {
  RecordingRunner runner;
  std::unique_ptr<Package> package = Make(u"pkg-1.0-1.noarch.rpm");
  runner.Answer(MakeRpmFileQueryCommand(*package), 1, "");
  EXPECT_EQ(Utf8(package->GetName()), "");
  EXPECT_EQ(Utf8(package->GetVendor()), "");
  EXPECT_EQ(package->GetSize(), 0u);
  DependencyList requirements;
  package->GetRequires(requirements);
  EXPECT_TRUE(requirements.empty());
  EXPECT_EQ(runner.Lines(), (std::vector<std::string>{test_support::kRpmDbPathQuestion,
                                                      MakeRpmFileQueryCommand(*package)}));
}

// Text that is not a number must end as zero and must not raise an error out of the getter.
TEST_F(BundlePackage, AnUnreadableSizeIsZero) {
  RecordingRunner runner;
  std::unique_ptr<Package> package = Make(u"pkg-1.0-1.noarch.rpm");
  runner.Answer(MakeRpmFileQueryCommand(*package), 0,
                AnswerOf({"'pkg'", "''", "''", "'1'", "'1'", "''", "not a number", "", "", ""}));
  EXPECT_EQ(package->GetSize(), 0u);
}

TEST_F(BundlePackage, TheExtractedFileGoesWithThePackage) {
  std::unique_ptr<Package> package = Make(u"pkg-1.0-1.noarch.rpm");
  // Copied into a string because the pointer comes from the package, which is destroyed before the
  // path is used again.
  const std::string path = package->GetFilePath();
  EXPECT_EQ(test_support::ReadFileText(path), "not really an rpm");
  package.reset();
  // A nonzero result from access means that the file is no longer there.
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// The entry is UTF-16, as the bundle code takes it, and the shown form is the UTF-8 text expected
// in the message.
struct UnsafeCase {
  const char* name;
  std::u16string entry;
  const char* shown;
};

// The parameter comes in through WithParamInterface because BundlePackage already is a fixture,
// and TestWithParam would add a second Test base.
class UnsafeEntry : public BundlePackage, public ::testing::WithParamInterface<UnsafeCase> {};

// Make builds the same bundle whatever name it is given, and none of these names is in it. The
// error must still be about the name itself, so a refusal for a missing entry would not pass.
TEST_P(UnsafeEntry, RefusesTheBundle) {
  EXPECT_EQ(test_support::RaisedMessage<FatalError>([&] { Make(GetParam().entry.c_str()); }),
            std::string("The package bundle holds the entry '") + GetParam().shown +
                "', whose name cannot be used as a file name.");
}

// U+012F has the low byte 2F, which is a slash, so cutting each character down to one byte would
// turn a harmless looking name into a path. The accented letter fits in one byte but lies above
// 127 and is refused too. Two dots contain no separator, yet they name the parent directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnsafeEntry,
    ::testing::Values(UnsafeCase{"ParentDirectory", u"../x.rpm", "../x.rpm"},
                      UnsafeCase{"Slash", u"a/b.rpm", "a/b.rpm"},
                      UnsafeCase{"Backslash", u"a\\b.rpm", "a\\b.rpm"},
                      UnsafeCase{"NarrowsToASlash", u"\u012f.rpm", "\xC4\xAF.rpm"},
                      UnsafeCase{"HighByte", u"caf\u00e9.rpm", "caf\xC3\xA9.rpm"},
                      UnsafeCase{"DotDot", u"..", ".."}),
    [](const auto& info) { return std::string(info.param.name); });

struct SubstitutionCase {
  const char* name;
  const char* requirement;
  const char* bash;  // null: bash is not asked
  const char* result;
};

class Substitution : public ::testing::TestWithParam<SubstitutionCase> {};

TEST_P(Substitution, RenamesOnlyTheExactNames) {
  const SubstitutionCase& c = GetParam();
  RecordingRunner runner;
  // An answer is registered even where bash must stay unasked. Whether it was asked is judged from
  // the recorded commands, not from the result.
  runner.Answer(kBash, 0, c.bash != nullptr ? c.bash : "");
  NameDependency dependency{Processor::String(c.requirement)};
  EXPECT_EQ(Utf8(dependency.GetName()), c.result);
  // A clone must carry the name after the substitution.
  EXPECT_EQ(Utf8(dependency.Clone()->GetName()), c.result);
  const bool asked = !runner.Lines().empty() && runner.Lines()[0] == kBash;
  EXPECT_EQ(asked, c.bash != nullptr);
}

// Null and empty differ in the bash column: null expects no question, while empty means bash was
// asked and printed nothing, in which case the name stays dkms. Major versions 1 and 2 give dkms20
// and 4 does not. A longer name that merely starts with a known one is left alone without asking.
INSTANTIATE_TEST_SUITE_P(
    Cases, Substitution,
    ::testing::Values(SubstitutionCase{"OldBash1", "dkms", "1\n", "dkms20"},
                      SubstitutionCase{"OldBash2", "dkms", "2\n", "dkms20"},
                      SubstitutionCase{"Bash4", "dkms", "4\n", "dkms"},
                      SubstitutionCase{"NoAnswer", "dkms", "", "dkms"},
                      SubstitutionCase{"OtherName", "dkms-extra", nullptr, "dkms-extra"},
                      SubstitutionCase{"GlibcPrefixOnly", "tolvane-glibc-devel", nullptr,
                                       "tolvane-glibc-devel"}),
    [](const auto& info) { return std::string(info.param.name); });

// The links point to files that are not created, so the version can come only from the name of the
// link's target. 2.3.1 is older than 2.3.2 and gets the compat package. 2.17 is newer, since 17 is
// above 3 when the parts are compared as numbers; compared as text it would seem older.
TEST(NameDependencies, TolvaneGlibcBecomesCompatOnAnOldLibraryOnly) {
  test_support::TempDir dir;
  ASSERT_EQ(symlink("libc-2.3.1.so", dir.File("old").c_str()), 0);
  ASSERT_EQ(symlink("libc-2.17.so", dir.File("new").c_str()), 0);
  RecordingRunner runner;
  const std::string ldd = "/usr/bin/ldd '/bin/ls' 2>/dev/null";
  // Both answers belong to the same command and are used in the order given. The second dependency
  // must therefore run ldd again instead of reusing the first version.
  runner.Answer(ldd, 0, "libc.so.6 => " + dir.File("old") + " (1)\n");
  runner.Answer(ldd, 0, "libc.so.6 => " + dir.File("new") + " (1)\n");
  EXPECT_EQ(Utf8(NameDependency(Processor::String("tolvane-glibc")).GetName()),
            "tolvane-glibc-compat");
  EXPECT_EQ(Utf8(NameDependency(Processor::String("tolvane-glibc")).GetName()), "tolvane-glibc");
}

TEST(NameDependencies, AreMetByExactlyTheirName) {
  // One name differs in case and one has an extra letter at the end, so neither a comparison that
  // ignores case nor a prefix match would pass.
  auto pool =
      Xml("<p><package name=\"KeepAndMendAgent\"/><package name=\"keepandmendagent\"/>"
          "<package name=\"KeepAndMendAgentX\"/></p>");
  const NameDependency agent{Processor::String("KeepAndMendAgent")};
  std::unique_ptr<Package> exact = CreatePackageDescr(*pool->Children[0]);
  std::unique_ptr<Package> lower = CreatePackageDescr(*pool->Children[1]);
  std::unique_ptr<Package> longer = CreatePackageDescr(*pool->Children[2]);
  EXPECT_TRUE(agent.IsSatisfiedBy(*exact));
  EXPECT_FALSE(agent.IsSatisfiedBy(*lower));
  EXPECT_FALSE(agent.IsSatisfiedBy(*longer));
  PackageList list;
  // The right package stands last, so the search has to pass over both near misses. Removing it
  // below leaves just those two.
  list.packages = {lower.get(), longer.get(), exact.get()};
  EXPECT_EQ(list.FindSatisfying(agent), exact.get());
  EXPECT_TRUE(list.HasSatisfying(agent));
  list.packages.pop_back();
  EXPECT_FALSE(list.HasSatisfying(agent));
}

// Of the five child elements two become requirements. A dependency with no name or an empty one is
// skipped, and so is an element with another tag.
TEST(DescribedPackage, ReadsTheMetadataAndWritesItBack) {
  const auto element =
      Xml("<package name=\"KeepAndMendAgent\" version=\"26.11.43601\" release=\"1\">"
          "<dependency name=\"fsguard\"/><dependency/><dependency name=\"\"/><other name=\"x\"/>"
          "<dependency name=\"blkshot26_modules\"/></package>");
  std::unique_ptr<Package> package = CreatePackageDescr(*element);
  EXPECT_EQ(Utf8(package->GetName()), "KeepAndMendAgent");
  EXPECT_EQ(Utf8(package->GetVersion()), "26.11.43601");
  EXPECT_EQ(Utf8(package->GetRelease()), "1");
  EXPECT_EQ(Utf8(package->GetSummary()), "");
  EXPECT_EQ(Utf8(package->GetFullName()), "KeepAndMendAgent-26.11.43601-1");
  EXPECT_EQ(package->GetSize(), 0u);
  // A described package has no file behind it, so the path is null and callers must check before
  // using it.
  EXPECT_EQ(package->GetFilePath(), nullptr);
  EXPECT_FALSE(package->IsRpmFile());
  DependencyList requirements;
  package->GetRequires(requirements);
  EXPECT_EQ(Names(requirements), (std::vector<std::string>{"fsguard", "blkshot26_modules"}));
  const std::unique_ptr<XmlTag> written = package->ToXml();
  EXPECT_EQ(written->Name, "package");
  // The three attributes are name, version and release.
  EXPECT_EQ(written->Attributes.size(), 3u);
  // An element keeps one piece of text before, between and after its children, so two children go
  // with three pieces.
  EXPECT_EQ(written->Text.size(), 3u) << "no text content around the two children";
  std::unique_ptr<Package> again = CreatePackageDescr(*written);
  EXPECT_EQ(Utf8(again->GetFullName()), "KeepAndMendAgent-26.11.43601-1");
  DependencyList back;
  again->GetRequires(back);
  EXPECT_EQ(Names(back), Names(requirements));
}

struct FullNameCase {
  const char* attributes;
  const char* fullName;
};

class FullName : public ::testing::TestWithParam<FullNameCase> {};

// A missing part takes its dash with it. A version alone and a release alone give names of the
// same shape, such as n-1 and n-2, so the parts cannot be told from the full name.
TEST_P(FullName, LeavesOutEmptyParts) {
  const auto element = Xml(std::string("<package name=\"n\" ") + GetParam().attributes + "/>");
  EXPECT_EQ(Utf8(CreatePackageDescr(*element)->GetFullName()), GetParam().fullName);
}

INSTANTIATE_TEST_SUITE_P(Cases, FullName,
                         ::testing::Values(FullNameCase{"version=\"1\" release=\"2\"", "n-1-2"},
                                           FullNameCase{"version=\"1\"", "n-1"},
                                           FullNameCase{"release=\"2\"", "n-2"},
                                           FullNameCase{"", "n"}));

TEST(PackageLists, FindTheFirstOfTwoNamesAndOwnOnlyWhenTold) {
  const auto pool =
      Xml("<p><package name=\"a\" version=\"1\"/><package name=\"a\" version=\"2\"/>"
          "</p>");
  std::unique_ptr<Package> first = CreatePackageDescr(*pool->Children[0]);
  std::unique_ptr<Package> second = CreatePackageDescr(*pool->Children[1]);
  {
    PackageList list;
    // The list gets plain pointers while the unique pointers keep ownership, so it must not delete
    // them when the block ends.
    list.packages = {first.get(), second.get()};
    EXPECT_EQ(list.FindByName(Processor::String("a")), first.get());
    EXPECT_EQ(list.FindByNameA("a"), first.get());
    // The lookup by name respects case.
    EXPECT_EQ(list.FindByNameA("A"), nullptr);
  }
  EXPECT_EQ(Utf8(second->GetVersion()), "2") << "a list without owns leaves its packages";
  PackageList owner(true);
  // Ownership is handed over with release. With get, both the list and the unique pointers would
  // delete the same packages.
  owner.packages = {first.release(), second.release()};
}

}  // namespace
