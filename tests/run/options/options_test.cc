// The option table, parsing with its error output, the options file and the option rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "run/errors/installer_error.h"
#include "run/options/option_parser.h"
#include "run/options/option_rules.h"
#include "run/options/option_table.h"
#include "run/options/options_file.h"
#include "run/options/setup_options.h"
#include "support/captured_log.h"
#include "support/machine_libraries.h"
#include "support/temp_dir.h"

namespace {

using test_support::CapturedLog;
using test_support::TempDir;
using test_support::WriteFileText;

// The result points into the given strings, so they must outlive it and must not be moved or
// resized while it is in use. The closing null follows the argv convention and is not part of the
// count that callers pass on.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Parses into fresh values; the exit code of an ExitError, or -1 when parsing passed.
int Parse(SetupOptions& target, std::vector<std::string> args) {
  // The program name has to be in place before the pointers are taken, because inserting at the
  // front moves the other strings.
  args.insert(args.begin(), "setup");
  std::vector<char*> argv = Pointers(args);
  // Comes before the parser is called, here and in the OptionsFile test that calls the parser
  // directly.
  test_support::LoadMachinePoptAndNewt();
  try {
    // The size counts the program name but not the closing null, as argc does.
    ParseSetupOptionsInto(target, static_cast<int>(args.size()), argv.data());
  } catch (const ExitError& exit) {
    // Only an ExitError is turned into a code. Any other exception passes through and fails the
    // calling test. A process exit status lies between 0 and 255, so -1 cannot be mistaken for
    // one.
    return exit.code;
  }
  return -1;
}

TEST(OptionTable, FiftyTwoOptionsAndTheHelpTable) {
  const auto table = OptionTable();
  // A fatal check, because back() on an empty table would be undefined.
  ASSERT_EQ(table.size(), 53u);
  EXPECT_EQ(table.back().kind, OptionKind::HelpTable);
  EXPECT_STREQ(table.back().fixedText, "Help options:");
  std::string hidden;
  std::string shorts;
  for (const OptionDef& def : table) {
    // The names are joined in table order with a blank after each, so the comparison below pins
    // both the set of hidden options and their order. That is also why the expected text ends in a
    // blank.
    if (def.hidden) hidden += std::string(def.longName) + " ";
    // A short name of 0 means that the option has no letter.
    if (def.shortName != 0) shorts += def.shortName;
  }
  EXPECT_EQ(hidden,
            "force-system-rpm-db auto-update remote-install skip-tms-version-check tms-address "
            "tms-login tms-password enrollment-token dms ");
  EXPECT_EQ(shorts, "vatnusdiepCgwMB");
  // Both names share one number, so a rule that asks for the uninstall mode is also met by
  // --purge, as the cases PurgeSetsUninstall and NoPurgeWithPurge show.
  EXPECT_EQ(FindLongOption("purge")->number, FindLongOption("uninstall")->number);
}

struct ParseCase {
  const char* name;
  // Without the program name, which Parse puts in front.
  std::vector<std::string> args;
  std::function<bool(const SetupOptions&)> check;
};

class OptionParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(OptionParsing, ValuesLandInTheirTargets) {
  SetupOptions o;
  // Fatal, because several checks dereference optional texts such as *o.zorat, which hold nothing
  // if parsing stopped early.
  ASSERT_EQ(Parse(o, GetParam().args), -1);
  EXPECT_TRUE(GetParam().check(o));
}

// The text forms cover a value after "=", in the next argument and glued to the letter, so -wpw
// gives "pw". In -at each letter sets its own flag. An option that takes a value accepts whatever
// comes next: "--password -uX" stores "-uX" and leaves uninstall unset. A repeated option keeps
// its last value.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionParsing,
    ::testing::Values(
        ParseCase{"Defaults",
                  {},
                  [](const SetupOptions& o) {
                    // The default of -1 tells "not given" apart from an explicit --fips-mode=0,
                    // which the case Integers sets.
                    return o.fipsMode == -1 && o.httpProxyPort == 0 && !o.zorat && !o.autoMode;
                  }},
        ParseCase{"FlagsAndShortCluster",
                  {"-at", "--skip-svc-start"},
                  [](const SetupOptions& o) { return o.autoMode && o.strict && o.skipSvcStart; }},
        ParseCase{"PurgeSetsUninstall",
                  {"--purge"},
                  [](const SetupOptions& o) { return o.uninstall == 1; }},
        ParseCase{"TextForms",
                  {"--zorat=https://a", "-g", "me", "-wpw", "--id", "A,B"},
                  [](const SetupOptions& o) {
                    return *o.zorat == "https://a" && *o.login == "me" && *o.password == "pw" &&
                           *o.id == "A,B";
                  }},
        ParseCase{"LastOccurrenceWins",
                  {"--zorat", "one", "--zorat", "two"},
                  [](const SetupOptions& o) { return *o.zorat == "two"; }},
        ParseCase{"Integers",
                  {"--http-proxy-port", "3128", "--fips-mode=0"},
                  [](const SetupOptions& o) { return o.httpProxyPort == 3128 && o.fipsMode == 0; }},
        ParseCase{"AcceptedWithoutEffect",
                  {"--nodeps", "--skip-tms-version-check", "-M"},
                  [](const SetupOptions& o) { return o.nodeps && o.skipTmsVersionCheck && o.dms; }},
        ParseCase{"ValueMayStartWithADash",
                  {"--password", "-uX"},
                  [](const SetupOptions& o) { return *o.password == "-uX" && !o.uninstall; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  std::vector<std::string> args;
  // The complete text on standard error, including the line end. Nothing else may be printed
  // there.
  const char* message;
};

class BadArguments : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArguments, AreRefusedWithTheUsageAndExitCode1) {
  // Set before parsing, so that the "setup: " in front of the expected messages does not depend on
  // an earlier test.
  Program().programName = "setup";
  SetupOptions o;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const int code = Parse(o, GetParam().args);
  // Both captures end before the first check, since the test library prints its failures to
  // standard output and they would otherwise be swallowed.
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, GetParam().message);
  // With a start position of 0, rfind can match only at the very beginning, which makes this a
  // starts-with test. The usage goes to standard output, the message to standard error.
  EXPECT_EQ(out.rfind("Usage: setup ", 0), 0u) << out;
}

// What the message quotes depends on the error. A bad number names the value 'eighty', while a
// flag with a value names the whole '--auto=1'. A leftover argument has no reason after it. In
// "-pw S3cret" the letter p takes w as its value, which leaves S3cret as a stray argument shown as
// six X. "--login name" typed as one argument is an unknown option, and it is shown in full
// because no secret option is involved.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadArguments,
    ::testing::Values(
        BadCase{
            "UnknownOption", {"--bogus"}, "setup: Invalid argument '--bogus': unknown option\n"},
        BadCase{
            "MissingValue", {"--zorat"}, "setup: Invalid argument '--zorat': missing argument\n"},
        BadCase{"BadNumber",
                {"--http-proxy-port", "eighty"},
                "setup: Invalid argument 'eighty': invalid numeric value\n"},
        BadCase{"FlagWithValue",
                {"--auto=1"},
                "setup: Invalid argument '--auto=1': option does not take an argument\n"},
        BadCase{"Leftover", {"--auto", "stray"}, "setup: Invalid argument 'stray'\n"},
        // Mistyped secret options never show the secret.
        BadCase{"SecretNameRunIntoTheValue",
                {"--passwordS3cret"},
                "setup: Invalid argument '--passwordXXXXXX': unknown option\n"},
        BadCase{"UnknownLetterBeforeTheSecretOne",
                {"-xwS3cret"},
                "setup: Invalid argument '-xwXXXXXX': unknown option\n"},
        BadCase{
            "SecretLetterTakenAsAValue", {"-pw", "S3cret"}, "setup: Invalid argument 'XXXXXX'\n"},
        BadCase{"LoginAndNameOnOneLine",
                {"--login name"},
                "setup: Invalid argument '--login name': unknown option\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Aliases of the parser's configuration in HOME: only a file root owns and nobody else can
// change counts, so that the user who called sudo cannot rewrite a root run.
struct ConfigCase {
  const char* name;
  // Receives the path of the finished .popt and may change the file, its directory or what stands
  // at that path.
  std::function<void(const std::string& popt)> prepare;  // after the file is written
  // True when the alias is expected to work, false when --evil must stay an unknown option.
  bool applied;
};

class HomeConfig : public ::testing::TestWithParam<ConfigCase> {};

// The alias turns --evil into --zorat=fromalias. No option is called --evil, so the result of
// parsing it shows whether the file in HOME was read.
TEST_P(HomeConfig, IsReadOnlyWhenRootOwnsIt) {
  // The skip leaves the test body at once, so nothing is written and HOME stays untouched for an
  // ordinary user.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own and give away files";
  TempDir home;
  const std::string popt = home.File(".popt");
  WriteFileText(home.File("real"), "mvsetup alias --evil --zorat=fromalias\n");
  // The mode is set explicitly so that the umask of the test run has no say. Otherwise a loose
  // umask could make the file group-writable in the cases that should differ in something else.
  chmod(home.File("real").c_str(), 0644);
  // A rename keeps owner and mode, so .popt appears complete and with its final mode.
  std::rename(home.File("real").c_str(), popt.c_str());
  // Runs before HOME is switched and before parsing, so the parser meets the file in its altered
  // state.
  GetParam().prepare(popt);
  const char* old = std::getenv("HOME");
  // A copy is needed, because the pointer from getenv may no longer be valid once setenv replaces
  // the variable.
  const std::string saved = old != nullptr ? old : "";
  setenv("HOME", home.path().c_str(), 1);
  SetupOptions o;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const int code = Parse(o, {"--evil"});
  ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  // HOME is put back before any check. A variable that was absent is removed again, because an
  // empty HOME is not the same as none.
  if (old != nullptr) {
    setenv("HOME", saved.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  if (GetParam().applied) {
    EXPECT_EQ(code, -1) << err;
    // With value_or a missing value becomes a failed comparison instead of an undefined read.
    EXPECT_EQ(o.zorat.value_or(""), "fromalias");
  } else {
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(o.zorat.has_value());
    // A file that does not count is passed over without an error of its own, so the failure seen
    // is that of the unknown option.
    EXPECT_NE(err.find("'--evil': unknown option"), std::string::npos) << err;
  }
}

// Each refused case departs from the accepted one in a single point: the owner of the file, its
// group write bit, the owner of the directory, or a link in place of the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, HomeConfig,
    ::testing::Values(
        ConfigCase{"RootOwned", [](const std::string&) {}, true},
        ConfigCase{"OwnedByTheUser",
                   [](const std::string& p) { ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0); },
                   false},
        ConfigCase{"GroupWritable",
                   [](const std::string& p) { ASSERT_EQ(chmod(p.c_str(), 0664), 0); }, false},
        // Root's file in the home of another user (sudo -E): the user may replace it.
        ConfigCase{"InAHomeOwnedByTheUser",
                   [](const std::string& p) {
                     // Cuts the path before its last slash, which gives the directory. The file in
                     // it still belongs to root with mode 0644, so the directory's owner alone
                     // decides the case.
                     const std::string home = p.substr(0, p.rfind('/'));
                     ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
                   },
                   false},
        ConfigCase{"SymlinkToARootFile",
                   [](const std::string& p) {
                     // The real file moves aside with owner and mode unchanged and a link takes
                     // its name. What the link points to would be accepted by itself, so the
                     // refusal is due to the link.
                     const std::string target = p + ".target";
                     ASSERT_EQ(std::rename(p.c_str(), target.c_str()), 0);
                     ASSERT_EQ(symlink(target.c_str(), p.c_str()), 0);
                   },
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OptionParser, LanguageHelpListsTheArchiveLanguages) {
  const std::string text = BuildLanguageDescription();
  // A starts-with test, as position 0 is the only place rfind may match.
  EXPECT_EQ(text.rfind("force language, ", 0), 0u);
  const std::size_t colon = text.find(':');
  // Fatal, because the position is used for the two checks after it.
  ASSERT_NE(colon, std::string::npos) << text;
  // The search starts at the colon, so blanks in the words before the list are allowed.
  EXPECT_EQ(text.find(' ', colon), std::string::npos) << "codes joined without blanks: " << text;
  // The colon, the first code and a comma make four characters. The comma shows that at least one
  // separator follows "en".
  EXPECT_EQ(text.substr(colon, 4), ":en,") << text;
}

// Options-file cases: the file text and what the parse of file then command line gives.
struct FileCase {
  const char* name;
  // A function rather than a text, so the long contents are built when the case runs and not when
  // the cases are registered.
  std::function<std::string()> text;
  std::vector<std::string> commandLine;
  // Also receives the vector read from the file, so that a case can check how many entries it
  // holds and not just what was parsed from them.
  std::function<bool(const SetupOptions&, const OptionsFileVector&)> check;
};

class OptionsFile : public ::testing::TestWithParam<FileCase> {};

// File and command line are parsed one after the other into the same options. A value given in
// both places ends up as the command line has it, and a value given only in the file survives the
// second pass.
TEST_P(OptionsFile, IsReadLineByLineAndTheCommandLineWins) {
  CapturedLog log;
  TempDir dir;
  WriteFileText(dir.File("opts"), GetParam().text());
  // The second argument is the program name. It takes an entry of its own, so Count() is one more
  // than the number of lines used.
  OptionsFileVector file = ReadOptionsFile(dir.File("opts"), "setup");
  SetupOptions o;
  test_support::LoadMachinePoptAndNewt();
  ParseSetupOptionsInto(o, file.Count(), file.Entries());
  // When there is no command line, the second pass is left out and the check sees the result of
  // the file alone.
  if (!GetParam().commandLine.empty()) {
    ASSERT_EQ(Parse(o, GetParam().commandLine), -1);
  }
  EXPECT_TRUE(GetParam().check(o, file)) << log.Text();
}

// Each round writes one option line, an empty line and a line of three blanks. The blank lines do
// not count towards the limit, so ManyLines(97, "--auto\n") has 98 lines that matter although the
// file is far longer.
std::string ManyLines(int count, const char* extra) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "--skip-svc-start\n\n   \n";
  return text + extra;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsFile,
    ::testing::Values(
        FileCase{"NinetyEightLinesWithBlanks",
                 [] { return ManyLines(97, "--auto\n"); },
                 {},
                 [](const SetupOptions& o, const OptionsFileVector& f) {
                   // The program name, 97 options and --auto make 99 entries, so the last line
                   // still fits.
                   return f.Count() == 99 && o.autoMode == 1;
                 }},
        FileCase{"NinetyNinthDropped",
                 [] { return ManyLines(98, "--auto\n"); },
                 {},
                 [](const SetupOptions& o, const OptionsFileVector& f) {
                   // Here 98 options fill the vector before --auto is reached. The count is again
                   // 99, and autoMode stays 0 because the extra line is dropped.
                   return f.Count() == 99 && o.autoMode == 0;
                 }},
        FileCase{"CarriageReturnStays",
                 [] { return std::string("--zorat=u\r\n"); },
                 {},
                 [](const SetupOptions& o, const OptionsFileVector&) { return *o.zorat == "u\r"; }},
        FileCase{
            "ValueOnTheNextLine",
            [] { return std::string("--login\nname\n"); },
            {},
            [](const SetupOptions& o, const OptionsFileVector&) { return *o.login == "name"; }},
        // However long, a line is one argument: a long token is never cut
        // into a second argument.
        FileCase{"LongLineArrivesWhole",
                 [] { return "--zorat=" + std::string(1015, 'a') + "--auto\n"; },
                 {},
                 [](const SetupOptions& o, const OptionsFileVector& f) {
                   // The value is 1015 letters followed by the six characters of "--auto", 1021 in
                   // all. Two entries, the name and this one line, show that the tail did not
                   // become an option of its own.
                   return f.Count() == 2 && o.zorat->size() == 1021 && o.autoMode == 0;
                 }},
        FileCase{"LongTokenWithoutALineEnd",
                 [] { return "--auto\n--enrollment-token=" + std::string(1500, 't'); },
                 {},
                 [](const SetupOptions& o, const OptionsFileVector& f) {
                   // The last line counts even without a line end. The entries are the name,
                   // --auto and the token, which keeps all its 1500 characters.
                   return f.Count() == 3 && o.enrollmentToken == std::string(1500, 't');
                 }},
        FileCase{"CommandLineWinsForTexts",
                 [] { return std::string("--zorat=file\n--auto\n"); },
                 {"--zorat", "cmd"},
                 [](const SetupOptions& o, const OptionsFileVector&) {
                   // --zorat is replaced by the command line, while --auto from the file stays in
                   // force.
                   return *o.zorat == "cmd" && o.autoMode == 1;
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Reading the file throws "<path> handle error" for the entry to show (the program's test
// sees it on standard error with exit code 1), and shows and logs nothing itself.
void ExpectTheRunEnds(const std::string& path) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  try {
    ReadOptionsFile(path, "setup");
    // Reached only if the reading did not throw, which means the file was accepted.
    ADD_FAILURE() << path;
  } catch (const OptionsFileError& error) {
    EXPECT_STREQ(error.Descr(), (path + " handle error").c_str());
  }
  // Fetching the text also ends the capture. The test library allows one capture per stream at a
  // time, so callers could not use this helper in a loop otherwise.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(OptionsFile, MissingAndEmptyFilesEndTheRunWithExitCode1) {
  CapturedLog log;
  TempDir dir;
  // Empty lines and lines of blanks or a tab leave no usable argument, so the file counts as empty
  // although it has bytes in it.
  WriteFileText(dir.File("blank"), "\n  \n\t\n");
  for (const std::string& path : {dir.File("missing"), dir.File("blank")}) {
    ExpectTheRunEnds(path);
  }
  const std::string text = log.Text();
  // Searched as a part of the log, so whatever else is logged around the sentence does not matter.
  EXPECT_NE(text.find("Cannot open " + dir.File("missing") + "."), std::string::npos);
  EXPECT_NE(text.find("Empty " + dir.File("blank") + " specified."), std::string::npos);
}

// Whatever is given as the file, the run learns at once that it cannot be used.
TEST(OptionsFile, WhatIsNoSmallRegularFileEndsTheRunAtOnce) {
  CapturedLog log;
  TempDir dir;
  // Nobody writes to this fifo, so an ordinary open for reading would block and the run would
  // hang.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  // 2 MiB of line ends, twice the limit of 1 MiB. It holds nothing but empty lines, yet it is
  // refused for its size and not as an empty file.
  WriteFileText(dir.File("big"), std::string(2 * 1024 * 1024, '\n'));
  // /dev/zero can be opened but has no end, and a directory can be opened but not read as text.
  // Neither may get as far as reading lines.
  for (const std::string& path :
       {dir.File("fifo"), dir.File("big"), std::string("/dev/zero"), dir.path()}) {
    // The steady clock does not jump when the system time is set, so the measured span can be
    // relied on.
    const auto start = std::chrono::steady_clock::now();
    ExpectTheRunEnds(path);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << path;
    EXPECT_NE(log.Text().find("Cannot open " + path + "."), std::string::npos) << path;
  }
}

// The trace log says why a file could not be used; the screen keeps "<path> handle error".
TEST(OptionsFile, TheTraceLogSaysWhyAFileCannotBeUsed) {
  CapturedLog log;
  TempDir dir;
  WriteFileText(dir.File("empty"), "");
  WriteFileText(dir.File("blank"), "\n  \n");
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  WriteFileText(dir.File("big"), std::string(2 * 1024 * 1024, '\n'));
  // Pairs of a path and the log line expected for it. An empty file and one with only blank lines
  // share the word "Empty" but give different reasons, and the missing file gives the system's own
  // error text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.File("missing"),
       "Cannot open " + dir.File("missing") + ". Reason: No such file or directory.\n"},
      {dir.File("empty"), "Empty " + dir.File("empty") + " specified. Reason: it is empty.\n"},
      {dir.File("blank"),
       "Empty " + dir.File("blank") + " specified. Reason: it holds only blank lines.\n"},
      {dir.File("fifo"),
       "Cannot open " + dir.File("fifo") + ". Reason: it is not a regular file.\n"},
      {dir.path(), "Cannot open " + dir.path() + ". Reason: it is not a regular file.\n"},
      {dir.File("big"), "Cannot open " + dir.File("big") + ". Reason: it is larger than 1 MiB.\n"}};
  // The log keeps growing through the loop. Each expected line contains its own path, so a line
  // from an earlier round cannot satisfy a later one.
  for (const auto& [path, line] : cases) {
    ExpectTheRunEnds(path);
    EXPECT_NE(log.Text().find(line), std::string::npos) << line << "\nin\n" << log.Text();
  }
  // The sentence meant for the screen travels in the exception and must not appear in the log as
  // well.
  EXPECT_EQ(log.Text().find("handle error"), std::string::npos) << "the reason is logged once";
}

// A secret option that ends the options file without its value, and the secret typed as a
// stray argument of the command line after it: the message shows no secret.
struct StrayCase {
  const char* name;
  // The last line of the file. It decides whether a secret is still awaited when the file ends.
  const char* lastLine;
  bool viaNextArgument;  // "--options-file <path>" instead of "--options-file=<path>"
  const char* shown;
};

class StraySecret : public ::testing::TestWithParam<StrayCase> {};

// The two sources must be seen together: the secret option stands in the file and the stray
// argument on the command line, so neither of them alone tells that "mysecret" has to be masked.
TEST_P(StraySecret, AfterTheOptionsFileIsMasked) {
  Program().programName = "setup";
  TempDir dir;
  WriteFileText(dir.File("opts"), std::string("--auto\n") + GetParam().lastLine + "\n");
  std::vector<std::string> args = {"--options-file=" + dir.File("opts"), "mysecret"};
  // The path may be the next argument instead of following "=". It must then be recognised as the
  // value of --options-file, so that the stray argument is still the one after it.
  if (GetParam().viaNextArgument) args = {"--options-file", dir.File("opts"), "mysecret"};
  SetupOptions o;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const int code = Parse(o, args);
  ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  // "mysecret" has eight letters, hence eight X. The message is that of a leftover argument and
  // has no reason after it.
  EXPECT_EQ(err, std::string("setup: Invalid argument '") + GetParam().shown + "'\n");
}

// --password=given has its value, so the argument after it is an ordinary one. --zorat lacks a
// value too, but it is not a secret option, so "mysecret" is shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, StraySecret,
    ::testing::Values(StrayCase{"ShortPassword", "-w", false, "XXXXXXXX"},
                      StrayCase{"Password", "--password", false, "XXXXXXXX"},
                      StrayCase{"Token", "--token", true, "XXXXXXXX"},
                      StrayCase{"EnrollmentToken", "--enrollment-token", false, "XXXXXXXX"},
                      StrayCase{"ProxyPassword", "--http-proxy-password", false, "XXXXXXXX"},
                      StrayCase{"EmptyValue", "--password=", false, "XXXXXXXX"},
                      // Nothing secret waits: a stray argument is shown as typed.
                      StrayCase{"SecretGiven", "--password=given", false, "mysecret"},
                      StrayCase{"NoSecretOption", "--zorat", false, "mysecret"}),
    [](const auto& info) { return std::string(info.param.name); });

// The 98 option lines fill the vector exactly and only blank lines follow. The message is expected
// even then, so it does not prove that an option was dropped.
TEST(OptionsFile, TooManyRowsIsLogged) {
  CapturedLog log;
  TempDir dir;
  WriteFileText(dir.File("opts"), ManyLines(98, "\n"));
  ReadOptionsFile(dir.File("opts"), "setup");
  EXPECT_NE(log.Text().find("Too many rows in " + dir.File("opts") + ", ignore rest."),
            std::string::npos);
}

struct RuleCase {
  const char* name;
  std::vector<std::string> args;
  const char* fatal;  // null: accepted
  // May be empty, as it is in the cases that are refused. An empty function must not be called, so
  // the test asks first.
  std::function<bool(const SetupOptions&)> check;
};

class OptionRules : public ::testing::TestWithParam<RuleCase> {};

// Parsing must pass in every case, because a conflict between options is found by the rules and
// not by the parser. The three rule functions run in this order and the first FatalError ends the
// sequence.
TEST_P(OptionRules, RefuseOrDecide) {
  CapturedLog log;
  SetupOptions o;
  ASSERT_EQ(Parse(o, GetParam().args), -1);
  // Stays empty when no rule throws, which is what an accepted case is compared with.
  std::string raised;
  try {
    ApplyOptionRules(o);
    CheckProxyOptions(o);
    CheckRegistrationTransport(o);
  } catch (const FatalError& error) {
    raised = error.Descr();
  }
  EXPECT_EQ(raised, GetParam().fatal != nullptr ? GetParam().fatal : "");
  if (GetParam().check) {
    EXPECT_TRUE(GetParam().check(o));
  }
}

// Compared as a whole, so the expected text has to match the rule's message to the last character.
constexpr const char* kTransportText =
    "Type of transport that will be used for agent registration. To register via https without "
    "certificate verification, specify 'https'. To register via https with certificate "
    "verification using system CA, specify 'https-ca-system'. To register via https with "
    "certificate verification using CA bundle delivered with the product, specify "
    "'https-ca-bundle'. To register via https with certificate verification using pinned public "
    "key, specify 'https-pinned-public-key'. In this case parameter "
    "'reg-transport-pinned-public-key' must be specified.";
// Serves both ways of getting the pair wrong: a pinned key with another transport, and the pinned
// transport without a key.
constexpr const char* kPinnedText =
    "Pinned public key. If this parameter is specified, parameter 'reg-transport' must be equal "
    "to 'reg-transport-pinned-public-key' or be omitted.";

// A pinned key alone is accepted, and the rules fill in the transport https-pinned-public-key. Any
// proxy detail without a host is refused, whether a port or a login. For oauth2Allowed, a run
// without credentials and one with --token both end at 1, while --login and --auto-update end at
// 0. --auto-update also sets autoMode to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionRules,
    ::testing::Values(
        RuleCase{"NoPurgeNeedsUninstall",
                 {"--no-purge"},
                 "Specify the uninstall mode if you want to keep the configurations files",
                 {}},
        RuleCase{"NoPurgeWithPurge", {"--no-purge", "--purge"}, nullptr, {}},
        RuleCase{"TokenAndCredentials",
                 {"--token=t", "--register-with-credentials"},
                 "Options '--register-with-credentials' and '--token' are mutually exclusive.",
                 {}},
        RuleCase{"TokenAndLogin",
                 {"--token=t", "--login=l"},
                 "Options '--login' and '--token' are mutually exclusive.",
                 {}},
        RuleCase{"TokenAndEnrollment",
                 {"--token=t", "--enrollment-token=e"},
                 "Options '--token' and '--enrollment-token' are mutually exclusive.",
                 {}},
        RuleCase{"EnrollmentAndPassword",
                 {"--enrollment-token=e", "-wp"},
                 "Options '--password' and '--enrollment-token' are mutually exclusive.",
                 {}},
        RuleCase{"ProxyWithoutHost",
                 {"--http-proxy-port=8080"},
                 "Please specify the HTTP proxy IP/name",
                 {}},
        RuleCase{"ProxyLoginWithoutHost",
                 {"--http-proxy-login=u"},
                 "Please specify the HTTP proxy IP/name",
                 {}},
        RuleCase{"UnknownTransport", {"--reg-transport=http"}, kTransportText, {}},
        RuleCase{
            "PinnedKeyAlone",
            {"--reg-transport-pinned-public-key=k"},
            nullptr,
            [](const SetupOptions& o) { return *o.regTransport == "https-pinned-public-key"; }},
        RuleCase{"PinnedKeyWithHttps",
                 {"--reg-transport=https", "--reg-transport-pinned-public-key=k"},
                 kPinnedText,
                 {}},
        RuleCase{"PinnedTransportWithoutKey",
                 {"--reg-transport=https-pinned-public-key"},
                 kPinnedText,
                 {}},
        RuleCase{"AutoUpdateImpliesAuto",
                 {"--auto-update"},
                 nullptr,
                 [](const SetupOptions& o) { return o.autoMode == 1 && o.oauth2Allowed == 0; }},
        RuleCase{"InteractiveWithoutCredentialsMayUseDeviceAuthorization",
                 {},
                 nullptr,
                 [](const SetupOptions& o) { return o.oauth2Allowed == 1; }},
        RuleCase{"InteractiveTokenKeepsDeviceAuthorization",
                 {"--token=t"},
                 nullptr,
                 [](const SetupOptions& o) { return o.oauth2Allowed == 1; }},
        RuleCase{"LoginClearsDeviceAuthorization",
                 {"--login=l"},
                 nullptr,
                 [](const SetupOptions& o) { return o.oauth2Allowed == 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OptionRules, AutoUpdateIsForcedOnlyByTheExactName) {
  CapturedLog log;
  SetupOptions o;
  // The near miss comes first, because the flag stays set once forced and would hide a wrong match
  // on this longer name.
  ForceAutoUpdateByName(o, "linux_agent.inst.inst");
  EXPECT_EQ(o.autoUpdate, 0);
  ForceAutoUpdateByName(o, "linux_agent.inst");
  EXPECT_EQ(o.autoUpdate, 1);
  // Forcing touches autoUpdate alone. autoMode is still 0 here, whereas parsing --auto-update and
  // applying the rules ends with it at 1.
  EXPECT_EQ(o.autoMode, 0);
  EXPECT_NE(log.Text().find("Forcing auto-update mode because of installer name "
                            "\"linux_agent.inst\"."),
            std::string::npos);
}

}  // namespace
