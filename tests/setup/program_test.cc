// The setup program as built, run as root inside the overlay sandbox (every write lands
// in the sandbox's state directory): its answers, option errors, listing options, trace
// log, bootstrap report and the end of a run at the root check and after it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "files/linux/shell_quote.h"
#include "setup/program_sandbox.h"
#include "support/captured_log.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/tmux_screen.h"

namespace {

namespace fs = std::filesystem;
using test_support::IsStampedLine;

using RunResult = test_support::SandboxResult;

using Sandbox = test_support::ProgramSandbox;

class SetupProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  }
  Sandbox sandbox_;
};

constexpr const char* kReportDir = "mkdir -p /var/log/TolvaneRemoteInstall; ";
constexpr const char* kReport = "/var/log/TolvaneRemoteInstall/tolvinst2_bootstrap.out";

TEST_F(SetupProgram, VersionAndProductInfoAnswerBeforeAnythingElse) {
  const RunResult version = sandbox_.Script(std::string(kReportDir) + "$P --auto --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "26.11.43601\n");
  EXPECT_FALSE(version.Exists(kReport)) << "no report for an answer";
  const RunResult info = sandbox_.Script(std::string(kReportDir) + "$P --product-info -a");
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.out, "TB_CLOUD 26.11.43601 VENDOR_TOLVANE\n");
  EXPECT_FALSE(info.Exists(kReport));
  // In a cluster the version is answered by the parser, after the option rules.
  const RunResult cluster = sandbox_.Script("$P -av");
  EXPECT_EQ(cluster.status, 0);
  EXPECT_EQ(cluster.out, "26.11.43601\n");
}

TEST_F(SetupProgram, APasswordThatLooksLikeAnOptionIsNoUninstall) {
  const RunResult install = sandbox_.Script(std::string(kReportDir) + "$P --auto --password -uX");
  EXPECT_EQ(install.status, 1);
  EXPECT_NE(install.File(kReport).find("[Install] [Progress] 0\n"), std::string::npos)
      << "an install run reports its stages";
  EXPECT_NE(install.File("/var/log/deepmirror-setup.log").find("Cmd line opt:'XXX'"),
            std::string::npos);
  const RunResult uninstall = sandbox_.Script(std::string(kReportDir) + "$P --auto -u");
  EXPECT_TRUE(uninstall.Exists(kReport));
  EXPECT_EQ(uninstall.File(kReport), "") << "an uninstall run writes no report lines";
}

TEST_F(SetupProgram, AnUnknownOptionPrintsTheMessageAndTheUsage) {
  const RunResult run = sandbox_.Script("$P --bogus");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "mvsetup_agent: Invalid argument '--bogus': unknown option\n");
  EXPECT_EQ(run.out.rfind("Usage: mvsetup_agent [", 0), 0u) << run.out;
}

TEST_F(SetupProgram, AnInstSuffixIsCutFromTheProgramName) {
  const RunResult run = sandbox_.Script(
      "mkdir -p /opt/x && cp $P /opt/x/setup.inst && cp $P /opt/x/a.inst.inst && "
      "/opt/x/setup.inst --bogus; /opt/x/a.inst.inst --bogus");
  EXPECT_EQ(run.err,
            "setup: Invalid argument '--bogus': unknown option\n"
            "a.inst.inst: Invalid argument '--bogus': unknown option\n");
  EXPECT_EQ(run.out.rfind("Usage: setup [", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("Usage: a.inst.inst ["), std::string::npos);
}

TEST_F(SetupProgram, HelpListsTheVisibleOptionsOnly) {
  const RunResult run = sandbox_.Script("$P --help");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("--zorat=STRING"), std::string::npos);
  EXPECT_NE(run.out.find("Harbor Protection"), std::string::npos);
  EXPECT_NE(run.out.find("force language"), std::string::npos);
  EXPECT_NE(run.out.find("Help options:"), std::string::npos);
  EXPECT_EQ(run.out.find("--auto-update"), std::string::npos);
  EXPECT_EQ(run.out.find("--tms-password"), std::string::npos);
}

TEST_F(SetupProgram, ComponentsListPrintsTheOfferedFeatures) {
  const RunResult run = sandbox_.Script(std::string(kReportDir) + "$P --components-list");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "KeepAndMendAgent\nPcsPlugin\nProxmoxPlugin\nMySQLPlugin\nOraclePlugin\n");
  EXPECT_EQ(run.File(kReport),
            "[Initialize] [Progress] 15\n[Initialize] [Progress] 20\n[Initialize] [Progress] 90\n"
            "[Initialize] [Progress] 100\n[InstallPrerequisites] [Progress] 0\n"
            "[InstallPrerequisites] [Progress] 100\n"
            "[Result] Success [Code] 0 [Description] \n");
}

struct DamagedCase {
  const char* name;
  const char* installXml;  // null: the archive has no install.xml
  const char* message;     // the start of standard error
};

class DamagedInstallXml : public SetupProgram, public ::testing::WithParamInterface<DamagedCase> {};

// A trusted ".dat" beside the program replaces its archive.
TEST_P(DamagedInstallXml, EndsTheListingWithTheReason) {
  const std::string member =
      GetParam().installXml == nullptr
          ? std::string()
          : std::string("z.writestr('install.xml', '") + GetParam().installXml + "')\n";
  // The program's own archive with install.xml replaced (the libraries stay in it).
  const RunResult run = sandbox_.Script(
      std::string(kReportDir) +
      "mkdir -p /opt/t && chmod 755 /opt/t && cp $P /opt/t/setup && "
      "objcopy --dump-section .zip=/opt/t/own.zip $P /opt/t/copy && "
      "/usr/bin/python3 -c \"import zipfile\nz = zipfile.ZipFile('/opt/t/setup.dat', 'w')\n"
      "own = zipfile.ZipFile('/opt/t/own.zip')\n"
      "for n in own.namelist():\n"
      "  if n != 'install.xml': z.writestr(n, own.read(n))\n" +
      member +
      "z.close()\" && chmod 644 /opt/t/setup.dat && "
      "/opt/t/setup --components-list");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind(GetParam().message, 0), 0u) << run.err;
  EXPECT_EQ(run.out, "");
  // The run failed, so the report must not close with Success.
  std::string reason = GetParam().message;
  if (reason.back() == '\n') reason.pop_back();
  EXPECT_NE(run.File(kReport).find("\n[Result] Failed [Code] 1 [Description] " + reason),
            std::string::npos)
      << run.File(kReport);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedInstallXml,
    ::testing::Values(
        DamagedCase{"Missing", nullptr, "Can not open install.xml\n"},
        DamagedCase{"ParseError", "<msidb>\\n<feature_def name=x/>\\n</msidb>",
                    "Cannot read install.xml: error in line 2, column "},
        // The reader refuses a document without an element, so "no root tag" cannot come.
        DamagedCase{"NoElement", "<!-- nothing -->",
                    "Cannot read install.xml: error in line 1, column "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupProgram, TraceLogLinesAreStampedAndSecretsMasked) {
  const RunResult run = sandbox_.Script(
      "printf -- '--tms-password\\nsecret\\n--tenant=me\\n' >/opt/opts && TZ=XYZ-1 $P --auto "
      "--password=abc --password abc --http-proxy-host h --http-proxy-password abc -w abc "
      "-wabc -aw abc "
      "--options-file /opt/opts");
  EXPECT_EQ(run.status, 1);
  const std::string log = run.File("/var/log/deepmirror-setup.log");
  const std::size_t start = log.find("Start 26.11.43601\n");
  ASSERT_NE(start, std::string::npos) << log;
  const std::size_t lineStart =
      log.rfind('\n', start) == std::string::npos ? 0 : log.rfind('\n', start) + 1;
  const std::string line = log.substr(lineStart, start + 18 - lineStart);
  EXPECT_TRUE(IsStampedLine(line, "Start 26.11.43601\n")) << line;
  EXPECT_NE(line.find("+0100:"), std::string::npos) << "one hour east of UTC: " << line;
  for (const char* line :
       {":Cmd line opt:'--password=XXX'\n", ":Cmd line opt:'--password'\n",
        ":Cmd line opt:'--http-proxy-password'\n", ":Cmd line opt:'-w'\n",
        ":Cmd line opt:'-wXXX'\n", ":Cmd line opt:'-aw'\n", ":Cmd line opt:'XXX'\n",
        ":File opt:'--tms-password'\n", ":File opt:'XXXXXX'\n", ":File opt:'--tenant=me'\n",
        ":Use options file /opt/opts.\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  }
  EXPECT_EQ(log.find("abc"), std::string::npos);
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Lines of `text` that start with `head`.
int LinesStartingWith(const std::string& text, const std::string& head) {
  int count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) count += line.rfind(head, 0) == 0 ? 1 : 0;
  return count;
}

// Any user may read the trace log and the report, only root writes them; a value holding
// a line end stays on its line in both, so no result or event can be forged.
TEST_F(SetupProgram, LogAndReportAreRootsAndKeepEachRecordOnOneLine) {
  const RunResult run = sandbox_.Script(std::string(kReportDir) +
                                        "umask 000; $P --auto --tmp-dir=$'/x\n[Result] Success'");
  EXPECT_EQ(run.status, 1);
  const std::string log = run.File("/var/log/deepmirror-setup.log");
  const std::string report = run.File(kReport);
  EXPECT_EQ(ModeOf(run.UpperPath("/var/log/deepmirror-setup.log")), 0644u);
  EXPECT_EQ(ModeOf(run.UpperPath(kReport)), 0644u);
  EXPECT_EQ(LinesStartingWith(report, "[Result]"), 1) << report;
  EXPECT_NE(report.find("\n[Result] Failed [Code] 1 [Description] Failed to resolve the "
                        "specified temporary directory '/x\\n[Result] Success'."),
            std::string::npos)
      << report;
  EXPECT_EQ(LinesStartingWith(log, "[Result]"), 0) << log;
  EXPECT_NE(log.find(":Cmd line opt:'--tmp-dir=/x\\n[Result] Success'\n"), std::string::npos)
      << log;
}

TEST_F(SetupProgram, ALinkAtTheReportPathIsNotWrittenThrough) {
  const RunResult run = sandbox_.Script(
      std::string(kReportDir) +
      "printf 'root only\n' >/opt/secret && chmod 0600 /opt/secret && ln -s /opt/secret " +
      kReport + " && $P --auto --components-list");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.File("/opt/secret"), "root only\n");
  EXPECT_EQ(ModeOf(run.UpperPath("/opt/secret")), 0600u);
  EXPECT_NE(run.File("/var/log/deepmirror-setup.log").find("SkipReporting=1"), std::string::npos);
}

// Every secret option, each with its own sentinel value.
constexpr const char* kSecretOptions =
    "--password=SENTINEL1 --password SENTINEL2 -w SENTINEL3 -wSENTINEL4 --token SENTINEL5 "
    "--enrollment-token=SENTINEL6 --tms-password SENTINEL7 --http-proxy-password=SENTINEL8 "
    "--http-proxy-host=http://u:SENTINEL9@h";

// The vector every other user can read in /proc is masked before the program does anything
// else: the first command it runs (a df of the free-space log) already finds no secret.
TEST_F(SetupProgram, ItsOwnCommandLineHoldsNoSecretOnceItRuns) {
  test_support::FakeCommand df;
  df.path = "/usr/bin/df";
  df.output = "1000000\n";
  df.script = std::string("p=$PPID\nwhile [ \"$p\" -gt 1 ]; do\n") +
              "  if [ \"$(readlink /proc/$p/exe)\" = " + MV_SETUP_PROGRAM +
              " ]; then tr '\\0' ' ' </proc/$p/cmdline >>/mvtest/cmdline; echo >>/mvtest/cmdline;"
              " break; fi\n"
              "  p=$(awk '/^PPid:/{print $2}' /proc/$p/status)\ndone";
  const RunResult run = sandbox_.Script(std::string("$P --auto ") + kSecretOptions, {df});
  const std::string seen = run.File("/mvtest/cmdline");
  ASSERT_NE(seen.find("--password=XXXXXXXXX"), std::string::npos) << seen << run.err;
  EXPECT_EQ(seen.find("SENTINEL"), std::string::npos) << seen;
  EXPECT_NE(seen.find("http://u:XXXXXXXXX@h"), std::string::npos) << seen;
}

// A mistyped secret is reported as an invalid argument without its value, on the command
// line and in the options file, and the trace log holds none either.
TEST_F(SetupProgram, InvalidArgumentLinesShowNoSecretValue) {
  const RunResult run = sandbox_.Script(
      "n=0; for o in --password --http-proxy-password --tms-password --token "
      "--enrollment-token; do\n"
      "  $P --auto \"$o SENTINEL\"; $P --auto $o= SENTINEL; $P --auto $o -- SENTINEL\n"
      "  $P --auto ${o}X=SENTINEL\n"
      "  printf -- '--auto\\n%s SENTINEL\\n' $o >/opt/opts; $P --options-file=/opt/opts\n"
      "  printf -- '--auto\\n%s=\\nSENTINEL\\n' $o >/opt/opts; $P --options-file=/opt/opts\n"
      "  n=$((n + 6))\n"
      "done\n"
      "$P --auto -w -- SENTINEL; $P --auto -w= SENTINEL; n=$((n + 2))\n"
      "echo $n");
  const int runs = std::stoi(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1));
  int invalid = 0;
  for (std::size_t at = run.err.find("Invalid argument"); at != std::string::npos;
       at = run.err.find("Invalid argument", at + 1)) {
    ++invalid;
  }
  EXPECT_EQ(invalid, runs) << run.err;
  EXPECT_EQ(run.err.find("SENTINEL"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("SENTINEL"), std::string::npos);
  EXPECT_EQ(run.File("/var/log/deepmirror-setup.log").find("SENTINEL"), std::string::npos);
}

struct LanguageCase {
  const char* name;
  const char* language;
  bool english;     // the run falls back to English
  const char* out;  // the status line the run shows, ended by the run's error
};

class ForcedLanguage : public SetupProgram, public ::testing::WithParamInterface<LanguageCase> {};

// The display converter is chosen once the forced language is in place: a language whose
// texts cannot be shown (the archive's Russian alphabet sample holds what the converter
// cannot encode) is replaced by English, as the trace log says.
TEST_P(ForcedLanguage, IsShownOnlyWhenItsTextsCanBe) {
  const RunResult run = sandbox_.Script(
      std::string(kReportDir) + "mkdir -p /opt/t && chmod 755 /opt/t && cp $P /opt/t/setup && cp " +
      MV_LANGUAGE_ARCHIVE + " /opt/t/setup.dat && chmod 644 /opt/t/setup.dat && LANG=C LC_ALL=C " +
      "/opt/t/setup --auto --language " + GetParam().language);
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string log = run.File("/var/log/deepmirror-setup.log");
  const std::string forced = std::string(":Force language ") + GetParam().language + ".\n";
  ASSERT_NE(log.find(forced), std::string::npos) << log;
  const std::string after = log.substr(log.find(forced));
  if (GetParam().english) {
    EXPECT_NE(after.find(":Default text converter error. Switching to English.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(after.find(":English texts are forced. Converter created OK.\n"), std::string::npos)
        << log;
  } else {
    EXPECT_NE(after.find(":Default text converter created OK.\n"), std::string::npos) << log;
    EXPECT_EQ(after.find("Switching to English"), std::string::npos) << log;
  }
  EXPECT_EQ(run.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForcedLanguage,
    ::testing::Values(LanguageCase{"CannotBeShown", "ru", true, "Initializing...\n"},
                      LanguageCase{"CanBeShown", "de", false, "Initializing...\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupProgram, NonRootRunStopsAtTheRootCheck) {
  const RunResult run = sandbox_.Script(
      "mkdir -m 0777 -p /var/log/TolvaneRemoteInstall && chmod 0777 "
      "/var/log/TolvaneRemoteInstall && mkdir -m 0755 -p /opt/test && cp $P /opt/test/ && "
      "chmod 0755 /opt/test/mvsetup_agent && cd / && setpriv --reuid=65534 --regid=65534 "
      "--clear-groups /opt/test/mvsetup_agent --auto");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "You should run this program as root\n");
  EXPECT_EQ(run.File(kReport),
            "[Initialize] [Progress] 15\n[Initialize] [Progress] 20\n[Initialize] [Progress] 90\n"
            "[Initialize] [Progress] 100\n[InstallPrerequisites] [Progress] 0\n"
            "[InstallPrerequisites] [Progress] 50\n[InstallPrerequisites] [Progress] 100\n"
            "[Result] Failed [Code] 1 [Description] You should run this program as root\n");
}

// With the container as the package bundle the installer object is made: it logs this
// product and the installed one (none here), and an unattended installation that would
// register the agent stops before anything is installed when no account is given.
TEST_F(SetupProgram, AnUnattendedRunWithoutAnAccountStopsBeforeInstalling) {
  const RunResult run =
      sandbox_.Script(std::string(kReportDir) + "$P --auto --packages-bundle " + MV_CONTAINER_PATH);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Please specify an account under which the agent will be registered in the Harbor "
            "Protection service.\n");
  const std::string log = run.File("/var/log/deepmirror-setup.log");
  EXPECT_NE(log.find(":This installer product version: TB_CLOUD 26.11.43601 VENDOR_TOLVANE\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(":Already installed product version: TB_NONE 0.0.0 VENDOR_NONE\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Starting install transaction."), std::string::npos);
  const std::string report = run.File(kReport);
  EXPECT_NE(report.find("[Install] [Progress] 25\n[Install] [Progress] 100\n[Result] Failed "
                        "[Code] 1 [Description] Please specify an account"),
            std::string::npos)
      << report;
}

// Without a bundle the features of install.xml find no packages; without its uninstall
// directory an uninstallation has nothing to remove and says so.
TEST_F(SetupProgram, TheInstallerObjectWithoutBundleOrRecord) {
  const RunResult install = sandbox_.Script(std::string(kReportDir) + "$P --auto");
  EXPECT_EQ(install.status, 1);
  EXPECT_EQ(install.err, "Cannot find package KeepAndMendAgent.\n");
  const RunResult uninstall = sandbox_.Script(std::string(kReportDir) + "$P --auto --uninstall");
  EXPECT_EQ(uninstall.status, 1);
  EXPECT_EQ(uninstall.err, "Harbor Protection Agent is not installed.\n");
}

// Without a terminal (or with a dumb one) the text screen cannot start: the run says so and
// points at --auto instead of letting the screen library end the process.
TEST_F(SetupProgram, AnInteractiveRunWithoutATerminalSuggestsAuto) {
  constexpr const char* kNoTerminal =
      "The setup screen needs a terminal: neither standard input nor standard output is a "
      "terminal. Run the program with --auto to install without it.\n";
  const RunResult piped = sandbox_.Script(std::string(kReportDir) + "TERM=xterm $P");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, kNoTerminal);
  EXPECT_NE(piped.File(kReport).find("[Result] Failed [Code] 1 [Description] The setup screen"),
            std::string::npos);
  const RunResult dumb = sandbox_.Script("TERM=dumb script -qec \"$P\" /dev/null");
  EXPECT_EQ(dumb.status, 1);
  EXPECT_NE(dumb.out.find("The setup screen needs a terminal"), std::string::npos) << dumb.out;
}

constexpr const char* kTraceLog = "/var/log/deepmirror-setup.log";

// What the screen lacks is named, with the run's action in the advice, and the run ends
// before it changes anything: the trace log (which says why) and the test's own capture of
// standard error are all it leaves.
// script runs its command with $SHELL, which may be a shell without pipefail: the piped case
// names bash itself.
struct TerminalCase {
  const char* name;
  const char* run;  // $E: the file that gets the program's standard error
  const char* missing;
};

class TerminalRefusals : public SetupProgram,
                         public ::testing::WithParamInterface<std::tuple<TerminalCase, bool>> {};

TEST_P(TerminalRefusals, NameWhatIsMissingAndTheActionBeforeAnythingChanges) {
  const auto& [terminal, uninstall] = GetParam();
  std::string run = terminal.run;
  const std::string program = uninstall ? "$P --uninstall" : "$P";
  run.replace(run.find("$P"), 2, program);
  const RunResult result = sandbox_.Script("E=/tmp/err\n" + run);
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  EXPECT_EQ(result.File("/tmp/err"), std::string("The setup screen needs a terminal: ") +
                                         terminal.missing + ". Run the program with --auto to " +
                                         (uninstall ? "uninstall" : "install") + " without it.\n");
  EXPECT_EQ(test_support::WrittenInSandbox(result.upper),
            std::set<std::string>({"/tmp/err", kTraceLog}));
  EXPECT_NE(result.File(kTraceLog).find("The setup screen needs a terminal: "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalRefusals,
    ::testing::Combine(
        ::testing::Values(TerminalCase{"NoTerminal", "TERM=xterm $P 2>$E",
                                       "neither standard input nor standard output is a terminal"},
                          TerminalCase{"OutputPiped",
                                       "TERM=xterm SHELL=/bin/bash script -qec \"set -o pipefail; "
                                       "$P 2>$E | cat\" /dev/null",
                                       "standard output is not a terminal"},
                          TerminalCase{"TermUnset", "script -qec \"env -u TERM $P 2>$E\" /dev/null",
                                       "TERM is not set"},
                          TerminalCase{"TermDumb", "TERM=dumb script -qec \"$P 2>$E\" /dev/null",
                                       "TERM is \"dumb\""}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "Uninstall" : "Install");
    });

// A terminal smaller than 80 x 24 is told the size the screen needs, before the screen opens
// and before the run changes anything.
TEST_F(SetupProgram, ATerminalBelowEightyByTwentyFourIsRefusedBeforeAnythingChanges) {
  if (!test_support::HasTmux()) GTEST_SKIP() << "needs tmux";
  for (const char* program : {"$P", "$P --uninstall"}) {
    std::string state;
    test_support::TmuxScreen screen(
        sandbox_.ScriptCommandLine(std::string(program) + " 2>/tmp/err", state), 60, 20);
    EXPECT_EQ(screen.WaitExit(), 1) << program << "\n" << screen.Capture();
    const std::string upper = test_support::SandboxUpper(state);
    EXPECT_EQ(test_support::ReadFileText(upper + "/tmp/err"),
              "The setup screen needs at least 80 columns and 24 rows; this terminal has 60 x 20. "
              "Enlarge it or run the setup with --auto.\n")
        << program;
    EXPECT_EQ(test_support::WrittenInSandbox(upper), std::set<std::string>({"/tmp/err", kTraceLog}))
        << program;
  }
}

TEST_F(SetupProgram, KernelListsComeFromTheContainer) {
  const RunResult blkshot = sandbox_.Script(std::string(kReportDir) + "$P --blkshot-list " +
                                            "--packages-bundle " + MV_CONTAINER_PATH);
  EXPECT_EQ(blkshot.status, 0) << blkshot.err;
  EXPECT_EQ(blkshot.out,
            "3.10.0-1160.el7.x86_64\n4.18.0-513.5.1.el8_9.x86_64\n5.14.0-362.8.1.el9_3.x86_64\n"
            "6.1.0-18-amd64\n");
  EXPECT_FALSE(blkshot.Exists("/var/tmp/blkshot26_modules.lst")) << "the copy is removed";
  const RunResult fsguard = sandbox_.Script(
      std::string(kReportDir) + "$P --fs-guard-list --packages-bundle " + MV_CONTAINER_PATH);
  EXPECT_EQ(fsguard.status, 0);
  EXPECT_EQ(fsguard.out,
            "3.10.0-1160.el7.x86_64\n4.18.0-513.5.1.el8_9.x86_64\n5.14.0-362.8.1.el9_3.x86_64\n");
  // Without a bundle the list is nowhere: nothing is printed, the log says why.
  const RunResult none = sandbox_.Script(std::string(kReportDir) + "$P --blkshot-list");
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.File("/var/log/deepmirror-setup.log")
                .find(":Data file blkshot26_modules.lst is not found.\n"),
            std::string::npos);
}

// An interactive run as another user: the text screen comes up with its root text, the
// root check fails in the error dialog, and Enter ends the run with 1.
TEST_F(SetupProgram, ANonRootInteractiveRunShowsTheFatalDialog) {
  if (!test_support::HasTmux()) GTEST_SKIP() << "needs tmux";
  std::string state;
  const std::string command = sandbox_.ScriptCommandLine(
      "mkdir -m 0755 -p /opt/test && cp $P /opt/test/ && chmod 0755 /opt/test/mvsetup_agent && "
      "cd / && exec setpriv --reuid=65534 --regid=65534 --clear-groups /opt/test/mvsetup_agent",
      state);
  test_support::TmuxScreen screen(command);
  ASSERT_TRUE(screen.WaitFor("You should run this program as root")) << screen.Capture();
  const std::string shown = screen.Capture();
  EXPECT_EQ(shown.rfind("Harbor Protection Agent Setup Powered by Tolvane Strata Engine", 0), 0u)
      << shown;
  EXPECT_NE(shown.find("Error"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Exit"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<Tab>/<Shift+Tab> between elements"), std::string::npos) << shown;
  screen.SendKeys({"Enter"});
  EXPECT_EQ(screen.WaitExit(), 1);
}

struct RuleCase {
  const char* name;
  const char* args;
  const char* err;
};

class OptionRuleRuns : public SetupProgram, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(OptionRuleRuns, EndWithTheRuleTextAndExitCode1) {
  const RunResult run = sandbox_.Script(std::string(kReportDir) + "$P --auto " + GetParam().args);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, GetParam().err);
  EXPECT_FALSE(run.Exists(kReport)) << "the rules run before the report starts";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionRuleRuns,
    ::testing::Values(
        RuleCase{"NoPurge", "--no-purge",
                 "Specify the uninstall mode if you want to keep the configurations files\n"},
        RuleCase{"Conflict", "--token t --login l",
                 "Options '--login' and '--token' are mutually exclusive.\n"},
        RuleCase{"Proxy", "--http-proxy-password p", "Please specify the HTTP proxy IP/name\n"},
        RuleCase{"Transport", "--reg-transport https --reg-transport-pinned-public-key k",
                 "Pinned public key. If this parameter is specified, parameter 'reg-transport' "
                 "must be equal to 'reg-transport-pinned-public-key' or be omitted.\n"},
        RuleCase{"UnusableOptionsFile", "--options-file /nonexistent",
                 "/nonexistent handle error\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
