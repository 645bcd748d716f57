// Module signing decisions on fixture trees with a recording command runner: the sign-file
// tool's place, the search command, the sign-file command per file and the errors. The
// real tools and compressed files are tried in the sandbox (module_signing_sandbox_test).
#include "kmod/signing/module_signing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "files/linux/shell_quote.h"
#include "kmod/kmod_test_util.h"
#include "support/recording_runner.h"

namespace {

using KmodTest::Has;
using Lines = std::vector<std::string>;
using test_support::RecordingRunner;

// The command lines below are compared as whole strings, so a change of quoting, spacing or
// argument order in the signing code has to be made in FindLine and SignLine too. Both search and
// tool paths assume the release 5.10.0-28-amd64, which a test replaces by calling Release.
class ModuleSigning : public KmodTest::Machine {
 protected:
  void SetUp() override {
    // The base set-up comes first; then the kernel source path and the key path are turned to the
    // kernels and sb directories under dir_, where the tests put their tools and expect the keys.
    Machine::SetUp();
    PointAt(Common::SystemPath::kKernelSources, "kernels");
    PointAt(Common::SystemPath::kSecureBootKeyDir, "sb");
  }
  std::string Executable(const std::string& name) {
    const std::string path = dir_.File(name);
    // Empty content is enough, since the recording runner answers for the tool instead of starting
    // it.
    test_support::WriteFileText(path, "");
    // FindSignFile passes over a file without the execute permission, so writing the file alone
    // would not make it count.
    chmod(path.c_str(), 0755);
    return path;
  }
  // The name goes between plain single quotes, so this fits only names without quotes or
  // wildcards; the test for odd names spells its patterns out. The tail .ko* lets fsguard match
  // fsguard.ko and fsguard.ko.xz alike.
  std::string FindLine(const std::string& module) const {
    return "find '" + dir_.File("lib/modules/5.10.0-28-amd64/") + "' -name '" + module +
           ".ko*' -type f 2> /dev/null";
  }
  // Only the file passes through ShellQuote, because a module file may have a quote in its name,
  // as it's.ko does below.
  std::string SignLine(const std::string& signFile, const std::string& file) const {
    return "'" + signFile + "' sha256 '" + dir_.File("sb/MOK.1") + "' '" + dir_.File("sb/MOK.2") +
           "' " + ShellQuote(file) + " 2>&1";
  }
};

// The tools are created from the lowest rank to the highest, so each new one must take over from
// the last: build, then source, then the kernels directory. Taking the execute permission from the
// top one makes the answer fall back to source, and a release with no tool gives an empty string.
TEST_F(ModuleSigning, TheSignFileToolIsTakenFromTheFirstSourceTreeThatHasIt) {
  const std::string release = "5.10.0-28-amd64";
  const std::string build = Executable("lib/modules/" + release + "/build/scripts/sign-file");
  EXPECT_EQ(FindSignFile(release), build);
  const std::string source = Executable("lib/modules/" + release + "/source/scripts/sign-file");
  EXPECT_EQ(FindSignFile(release), source);
  const std::string kernels = Executable("kernels/" + release + "/scripts/sign-file");
  EXPECT_EQ(FindSignFile(release), kernels);
  chmod(kernels.c_str(), 0644);
  EXPECT_EQ(FindSignFile(release), source) << "only an executable one counts";
  EXPECT_EQ(FindSignFile("6.1.0"), "");
}

TEST_F(ModuleSigning, EveryFileFindNamesIsSignedAndOneFailureFailsTheModule) {
  const std::string signFile = Executable("lib/modules/5.10.0-28-amd64/build/scripts/sign-file");
  const std::string extra = Executable("lib/modules/5.10.0-28-amd64/extra/fsguard.ko");
  const std::string updates = Executable("lib/modules/5.10.0-28-amd64/updates/fsguard.ko");
  RecordingRunner runner;
  // The blank line between the two paths checks that empty lines of the search output are skipped;
  // otherwise a sign command for an empty name would turn up among the recorded lines.
  runner.Answer(FindLine("fsguard"), 0, extra + "\n\n" + updates + "\n");
  runner.Answer(SignLine(signFile, extra), 0);
  runner.Answer(SignLine(signFile, updates), 0);
  EXPECT_TRUE(do_sign_kernel_module("fsguard"));
  EXPECT_EQ(runner.Lines(),
            (Lines{FindLine("fsguard"), SignLine(signFile, extra), SignLine(signFile, updates)}));
  // Call 0 is the search, so call 1 is the first sign command.
  EXPECT_FALSE(runner.Calls()[1].captured);
  EXPECT_TRUE(Has(log_.Text(), ":" + signFile + " util have been found\n"));
  EXPECT_TRUE(
      Has(log_.Text(), ":Find fsguard module.\nTry to run command: " + FindLine("fsguard")));
  EXPECT_TRUE(Has(log_.Text(), ":Found " + updates + " module\n"));

  // The same command now answers with status 1, while the second file still signs. The runner also
  // keeps the lines of the first run, so the check looks at the last line: a run that stopped at
  // the failure would end with the line for the first file.
  runner.Answer(SignLine(signFile, extra), 1);
  EXPECT_FALSE(do_sign_kernel_module("fsguard"));
  EXPECT_EQ(runner.Lines().back(), SignLine(signFile, updates)) << "the next file is still signed";
  EXPECT_TRUE(Has(log_.Text(), "Cannot sign the " + extra + " kernel module"));
  EXPECT_TRUE(Has(log_.Text(), "run_sign_file"));
}

TEST_F(ModuleSigning, NothingIsSignedWithoutReleaseToolOrFiles) {
  // Each row breaks one condition. findStatus and found are the reply to the search; the first two
  // rows offer a hit, so their error must come from the release or the tool. In the last row a
  // path is printed but the status is 1, and the path must not be used.
  struct Case {
    const char* name;
    const char* release;
    bool signFile;
    int findStatus;
    const char* found;
    const char* error;
  } const cases[] = {
      {"no release", "", true, 0, "x",
       "Cannot sign the tvblk26 kernel module: system call uname failed"},
      {"no sign-file", "5.10.0-28-amd64", false, 0, "x",
       "Cannot sign the tvblk26 kernel module: sign-file util missed"},
      {"nothing found", "5.10.0-28-amd64", true, 0, "",
       "Cannot sign the tvblk26 kernel module: not found in /lib/modules/"},
      {"find fails", "5.10.0-28-amd64", true, 1, "/x/tvblk26.ko\n",
       "Cannot sign the tvblk26 kernel module: not found in /lib/modules/"},
  };
  for (const Case& c : cases) {
    // The first row creates the tool and the second needs it absent, so the tree is cleared before
    // each row.
    std::filesystem::remove_all(dir_.File("lib"));
    if (c.signFile) Executable("lib/modules/5.10.0-28-amd64/build/scripts/sign-file");
    Release(c.release);
    RecordingRunner runner;
    runner.Answer(FindLine("tvblk26"), c.findStatus, c.found);
    // A log for each row keeps an earlier message from satisfying the check; the last two rows
    // expect the same text.
    test_support::CapturedLog log;
    EXPECT_FALSE(do_sign_kernel_module("tvblk26")) << c.name;
    EXPECT_TRUE(Has(log.Text(), c.error)) << c.name << ": " << log.Text();
    EXPECT_TRUE(Has(log.Text(), "do_sign_kernel_module")) << c.name;
    // A row may stop before the search or after it, so zero or one command is accepted.
    EXPECT_LE(runner.Lines().size(), 1u) << c.name << ": nothing but the search runs";
  }
}

TEST_F(ModuleSigning, AModuleNameReachesFindAsOneLiteralWordThatTheShellLeavesAlone) {
  const std::string signFile = Executable("lib/modules/5.10.0-28-amd64/build/scripts/sign-file");
  const std::string extra = dir_.File("lib/modules/5.10.0-28-amd64/extra/");
  // Without escaping, the pattern a*b.ko* would match axb.ko as well as a*b.ko; the extra file
  // makes that visible.
  for (const char* file : {"a*b.ko", "axb.ko", "it's.ko"})
    Executable("lib/modules/5.10.0-28-amd64/extra/" + std::string(file));
  const std::string ran = dir_.File("ran");
  // Two layers are at work. For find, the star of a*b gets a backslash while the added .ko* stays
  // a pattern. For the shell, the quote in it's closes the string, adds an escaped quote and opens
  // it again, giving 'it'\''s.ko*'.
  struct Case {
    std::string module;
    std::string pattern;  // as the command line carries it
    Lines found;
  } const cases[] = {
      {"x$(touch " + ran + ")", "'x$(touch " + ran + ").ko*'", {}},
      {"x\"`touch " + ran + "`\"", "'x\"`touch " + ran + "`\".ko*'", {}},
      {"a*b", "'a\\*b.ko*'", {extra + "a*b.ko"}},
      {"it's", "'it'\\''s.ko*'", {extra + "it's.ko"}},
  };
  for (const Case& c : cases) {
    RecordingRunner runner;
    // find only reads the test's own tree.
    runner.RunRealIf([](const std::string& line) { return line.rfind("find ", 0) == 0; });
    (void)do_sign_kernel_module(c.module.c_str());
    // Stops here if no command was recorded, as the next check reads element 0.
    ASSERT_FALSE(runner.Lines().empty()) << c.module;
    EXPECT_EQ(runner.Lines()[0], "find '" + dir_.File("lib/modules/5.10.0-28-amd64/") + "' -name " +
                                     c.pattern + " -type f 2> /dev/null")
        << c.module;
    Lines signedFiles;
    for (std::size_t i = 1; i < runner.Lines().size(); ++i)
      signedFiles.push_back(runner.Lines()[i]);
    Lines expected;
    for (const std::string& file : c.found) expected.push_back(SignLine(signFile, file));
    EXPECT_EQ(signedFiles, expected) << c.module;
  }
  EXPECT_FALSE(std::filesystem::exists(ran)) << "the shell ran a part of a module name";
}

TEST(CompressionKinds, TheLastExtensionTellsTheCompressor) {
  // Only the end of the file name decides: .ko.xz.bak gives nothing although .xz is in it, and the
  // dots of the directory 6.1.0 must not be taken for an extension. A kind that is not handled,
  // such as .bz2, gives the same empty string as a plain module.
  struct Case {
    const char* path;
    const char* kind;
  } const cases[] = {{"/m/a.ko.xz", ".xz"}, {"/m/a.ko.gz", ".gz"}, {"/m/a.ko.zst", ".zst"},
                     {"/m/a.ko", ""},       {"/m/a.ko.bz2", ""},   {"/lib/modules/6.1.0/x", ""},
                     {"/m/a.ko.xz.bak", ""}};
  for (const Case& c : cases) EXPECT_EQ(CompressionKind(c.path), c.kind) << c.path;
}

// The names in a directory, sorted.
Lines Listing(const std::string& dir) {
  Lines names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename());
  }
  // directory_iterator promises no order, so the names are sorted to make the comparison stable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ModuleSigning, AMissingDecompressorLeavesTheFileAsItWas) {
  const std::string file = dir_.File("extra/m.ko.zst");
  test_support::WriteFileText(file, "compressed");
  RecordingRunner runner;
  EXPECT_FALSE(SignModuleFile(dir_.File("sign-file"), file));
  // The missing decompressor has to be noticed before any command is run, signing included.
  EXPECT_TRUE(runner.Lines().empty());
  EXPECT_EQ(test_support::ReadFileText(file), "compressed");
  EXPECT_EQ(Listing(dir_.File("extra")), Lines{"m.ko.zst"}) << "no working copy is left";
  EXPECT_TRUE(Has(log_.Text(), "zstd is not found, cannot handle "));
  // This name has no compression extension, so its failure does not come from the missing
  // decompressor.
  EXPECT_FALSE(SignModuleFile(dir_.File("sign-file"), dir_.File("absent.ko")));
}

}  // namespace
