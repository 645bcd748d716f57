// The setup program's run-time libraries, as built, inside the overlay sandbox: popt from
// the archive when the machine has none, newt and slang from the archive with
// --disable-native-shared (under tmux), every library from the uninstall directory when
// the installed wrapper starts it, one instance of each library the program links, the
// exits of a library that does not load and of a name no library has, and the FIPS step;
// and the libraries the program names as needed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "setup/program_sandbox.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/tmux_screen.h"

namespace {

namespace fs = std::filesystem;
using test_support::SandboxResult;

constexpr const char* kLog = "/var/log/deepmirror-setup.log";
constexpr const char* kUninstallDir = "/usr/lib/Tolvane/KeepAndMend/uninstall";
constexpr const char* kLibDir = "/usr/lib/x86_64-linux-gnu";

// The machine's copies of a library (every name that begins with the prefix), to hide.
std::vector<std::string> MachineLibrary(const std::string& prefix) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::directory_iterator(kLibDir)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) paths.push_back(entry.path());
  }
  return paths;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Shell lines: PATH with /usr/local/bin first; a df that keeps the map of the program that
// runs it (df runs under the program's bash, so the program is its grandparent); the
// program's own archive in /mvtest/own.zip.
constexpr const char* kPrelude =
    "export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\n"
    "mkdir -p /mvtest /usr/local/bin /var/log/TolvaneRemoteInstall\n"
    "cat >/usr/local/bin/df <<'EOF'\n"
    "#!/bin/bash\n"
    "gp=$(awk '/^PPid:/{print $2}' /proc/$PPID/status)\n"
    "cat /proc/$gp/maps >/mvtest/maps\n"
    "exec /usr/bin/df \"$@\"\n"
    "EOF\n"
    "chmod 755 /usr/local/bin/df\n"
    "objcopy --dump-section .zip=/mvtest/own.zip $P /mvtest/copy\n";

// Python lines that copy members of the program's archive: into a directory, or into a
// trusted ".dat" beside a copy of the program in /opt/t (with members replaced).
std::string ExtractMembers(const std::string& directory, const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += "'" + name + "',";
  return "mkdir -p " + directory + " && /usr/bin/python3 -c \"import zipfile\n" +
         "own = zipfile.ZipFile('/mvtest/own.zip')\n" + "for n in [" + list + "]:\n" + "  open('" +
         directory + "/' + n, 'wb').write(own.read(n))\"\n";
}

std::string DatWithMembers(const std::string& replacements) {
  return "mkdir -p /opt/t && chmod 755 /opt/t && cp $P /opt/t/setup && "
         "/usr/bin/python3 -c \"import zipfile\n"
         "own = zipfile.ZipFile('/mvtest/own.zip')\n"
         "z = zipfile.ZipFile('/opt/t/setup.dat', 'w')\n"
         "new = {" +
         replacements +
         "}\n"
         "for n in own.namelist():\n"
         "  z.writestr(n, new.get(n) or own.read(n))\n"
         "z.close()\" && chmod 644 /opt/t/setup.dat\n";
}

// The mapped files of a /proc/<pid>/maps text whose path holds `part`.
std::set<std::string> MappedFiles(const std::string& maps, const std::string& part) {
  std::set<std::string> files;
  std::istringstream lines(maps);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t slash = line.find('/');
    if (slash != std::string::npos && line.find(part, slash) != std::string::npos) {
      files.insert(line.substr(slash));
    }
  }
  return files;
}

std::string Lines(const std::set<std::string>& files) {
  std::string text;
  for (const std::string& file : files) text += file + "\n";
  return text;
}

// popt, newt and slang are reached through the bound entry points only: the program names
// none of them among the libraries it needs, so it starts on a machine that has none.
TEST(LinkedLibraries, NameNeitherPoptNorNewtNorSlang) {
  std::string dynamic;
  ASSERT_EQ(Common::CommandRunner::Current().Run("readelf -d " + ShellQuote(MV_SETUP_PROGRAM), {},
                                                 &dynamic),
            0);
  std::vector<std::string> needed;
  std::istringstream lines(dynamic);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("(NEEDED)") != std::string::npos) needed.push_back(line);
  }
  ASSERT_FALSE(needed.empty()) << dynamic;
  for (const std::string& line : needed) {
    for (const char* library : {"libpopt", "libnewt", "libslang"}) {
      EXPECT_EQ(line.find(library), std::string::npos) << line;
    }
  }
}

class RunTimeLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  }
  test_support::ProgramSandbox sandbox_;
};

TEST_F(RunTimeLibraries, PoptComesFromTheArchiveWhenTheMachineHasNone) {
  const SandboxResult run = sandbox_.Script(std::string(kPrelude) + "$P --components-list", {},
                                            MachineLibrary("libpopt.so"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "KeepAndMendAgent\nPcsPlugin\nProxmoxPlugin\nMySQLPlugin\nOraclePlugin\n");
  const std::string log = run.File(kLog);
  EXPECT_NE(log.find(":use_installed_files=0\n"), std::string::npos) << log;
  const std::string maps = run.File("/mvtest/maps");
  const std::set<std::string> popt = MappedFiles(maps, "libpopt");
  ASSERT_EQ(popt.size(), 1u) << maps;
  EXPECT_NE(popt.begin()->find("/mvsetup-res."), std::string::npos) << *popt.begin();
  EXPECT_NE(popt.begin()->find("/libpopt.so (deleted)"), std::string::npos) << *popt.begin();
  // The extracted copies go at the end of the run, every one of them logged.
  const std::size_t last = log.rfind(":unlink ");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(log.find('\n', last), log.size() - 1) << "an unlink line ends the log";
  for (const char* name : {"libgcc_s.so.1", "libstdc++.so.6", "libssp.so.0", "libpopt.so",
                           "libcrypto.so.3", "libssl.so.3", "openssl.cnf", "openssl_nofips.cnf"}) {
    EXPECT_NE(log.find(std::string("/") + name + "\n", log.find(":unlink ")), std::string::npos)
        << name;
  }
  EXPECT_EQ(run.err, "");
}

// A library the program links is not loaded a second time from its extracted copy: one
// instance (one state) each.
TEST_F(RunTimeLibraries, EachLibraryIsMappedOnce) {
  const SandboxResult run = sandbox_.Script(std::string(kPrelude) + "$P --components-list");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string maps = run.File("/mvtest/maps");
  EXPECT_EQ(Lines(MappedFiles(maps, "libstdc++")), std::string(kLibDir) + "/libstdc++.so.6.0.30\n");
  EXPECT_EQ(MappedFiles(maps, "libgcc_s").size(), 1u) << maps;
  EXPECT_EQ(MappedFiles(maps, "libcrypto").size(), 1u) << maps;
  EXPECT_EQ(MappedFiles(maps, "libssl").size(), 1u) << maps;
  const std::string log = run.File(kLog);
  EXPECT_NE(log.find(":libstdc++.so.6 is loaded already, its copy is not loaded\n"),
            std::string::npos)
      << log;
}

TEST_F(RunTimeLibraries, ALibraryThatDoesNotLoadEndsTheRunWithItsReasonAnd255) {
  const SandboxResult run =
      sandbox_.Script(std::string(kPrelude) + "TOLVANE_UNINSTALLER=1 $P --components-list", {},
                      MachineLibrary("libpopt.so"));
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.err, std::string(kUninstallDir) +
                         "/libpopt.so: cannot open shared object file: No such file or "
                         "directory\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(run.Exists("/var/log/TolvaneRemoteInstall/tolvinst2_bootstrap.out"))
      << "no report yet";
}

TEST_F(RunTimeLibraries, ANameNoLoadedLibraryHasEndsTheRunWith1) {
  // A popt that is no popt: the archive's member is the compression library.
  const SandboxResult run =
      sandbox_.Script(std::string(kPrelude) +
                          DatWithMembers("'libpopt.so': open('" + std::string(kLibDir) +
                                         "/libz.so.1', 'rb')"
                                         ".read()") +
                          "/opt/t/setup --components-list",
                      {}, MachineLibrary("libpopt.so"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Symbol not found: poptHelpOptions\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(RunTimeLibraries, AFailedFipsStepEndsTheRunWithItsCode) {
  const SandboxResult run = sandbox_.Script(std::string(kPrelude) + "$P --auto --fips-mode 1");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Failed to initialize fips mode. Return code: 50987009\n");
  const std::string log = run.File(kLog);
  EXPECT_NE(log.find(":The installer has failed to enable FIPS mode.\n"), std::string::npos);
  EXPECT_NE(log.find(":Error was thrown from RunFipsInstall:\n"), std::string::npos);
}

// A fake openssl in a trusted ".dat": the FIPS step runs in the libraries' directory, with
// the configuration linked to the FIPS configuration, and the run goes on.
TEST_F(RunTimeLibraries, ASuccessfulFipsStepIsLoggedAndTheRunGoesOn) {
  const SandboxResult run =
      sandbox_.Script(std::string(kPrelude) +
                      "cat >/mvtest/fake-openssl <<'EOF'\n"
                      "#!/bin/bash\n"
                      "echo \"$@\" >/mvtest/openssl-args\n"
                      "readlink \"${0%/*}/openssl.cnf\" >/mvtest/link\n"
                      "echo installed\n"
                      "EOF\n" +
                      DatWithMembers("'openssl': open('/mvtest/fake-openssl', 'rb').read()") +
                      "/opt/t/setup --auto --fips-mode 1");
  EXPECT_EQ(run.status, 1) << "ends at the installer object";
  // Without a package bundle the installer object finds no package for the agent.
  EXPECT_EQ(run.err, "Cannot find package KeepAndMendAgent.\n");
  const std::string args = run.File("/mvtest/openssl-args");
  const std::size_t module = args.find(" -module ");
  const std::size_t provider = args.find("/fips.so");
  ASSERT_TRUE(module != std::string::npos && provider != std::string::npos) << args;
  const std::string dir = args.substr(module + 9, provider - module - 9);
  EXPECT_NE(dir.find("/mvsetup-res."), std::string::npos) << dir;
  EXPECT_EQ(args, "fipsinstall -self_test_oninstall -module " + dir + "/fips.so -out " + dir +
                      "/fipsmodule.cnf\n");
  EXPECT_EQ(run.File("/mvtest/link"), dir + "/openssl_fips.cnf\n");
  const std::string log = run.File(kLog);
  EXPECT_NE(log.find(":Installer has enabled FIPS mode successful.\n"), std::string::npos);
  EXPECT_NE(log.find(":Command: \"\"" + dir +
                     "/openssl\" fipsinstall -self_test_oninstall "
                     "-module \"" +
                     dir + "/fips.so\" -out \"" + dir +
                     "/fipsmodule.cnf\"\" was executed with result: \"0\". Output: "
                     "\"installed\n\".\n"),
            std::string::npos)
      << log;
  EXPECT_FALSE(run.Exists(dir)) << "the private directory goes with the run";
}

// An interactive run whose process id the script keeps in /mvtest/pid: the test reads the
// program's map while the error dialog waits.
class ScreenLibraries : public RunTimeLibraries {
 protected:
  void SetUp() override {
    RunTimeLibraries::SetUp();
    if (IsSkipped()) return;
    if (!test_support::HasTmux()) GTEST_SKIP() << "needs tmux";
  }
  // Runs the script up to the error dialog, returns the map then and ends the run with Enter.
  std::string MapsAtTheDialog(const std::string& body, const std::vector<std::string>& hidden,
                              std::string& state) {
    test_support::TmuxScreen screen(sandbox_.ScriptCommandLine(
        std::string(kPrelude) + "echo $$ >/mvtest/pid\n" + body, state, hidden));
    // Without a package bundle the installer object finds no package for the agent.
    EXPECT_TRUE(screen.WaitFor("Cannot find package KeepAndMendAgent.")) << screen.Capture();
    const std::string shown = screen.Capture();
    EXPECT_EQ(shown.rfind("Harbor Protection Agent Setup Powered by Tolvane Strata Engine", 0), 0u)
        << shown;
    std::string pid = test_support::ReadFileText(state + "/upper/mvtest/pid");
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    const std::string maps = test_support::ReadFileText("/proc/" + pid + "/maps");
    screen.SendKeys({"Enter"});
    EXPECT_EQ(screen.WaitExit(), 1);
    return maps;
  }
};

TEST_F(ScreenLibraries, DisabledNativeLibrariesDrawWithTheArchivesNewtAndSlang) {
  std::string state;
  const std::string maps = MapsAtTheDialog("exec $P --disable-native-shared", {}, state);
  for (const char* library : {"libnewt", "libslang"}) {
    const std::set<std::string> files = MappedFiles(maps, library);
    ASSERT_EQ(files.size(), 1u) << library << "\n" << maps;
    EXPECT_NE(files.begin()->find("/mvsetup-res."), std::string::npos) << *files.begin();
    EXPECT_NE(files.begin()->find(std::string("/") + library + ".so (deleted)"), std::string::npos)
        << *files.begin();
  }
}

TEST_F(ScreenLibraries, TheInstalledWrapperTakesEveryLibraryFromTheUninstallDirectory) {
  std::string state;
  const std::string maps = MapsAtTheDialog(
      ExtractMembers(kUninstallDir, {"libpopt.so", "libslang.so", "libnewt.so", "libcrypto.so.3",
                                     "libssl.so.3", "openssl_nofips.cnf"}) +
          "TOLVANE_UNINSTALLER=1 exec $P --disable-native-shared",
      Join(MachineLibrary("libpopt.so"), MachineLibrary("libnewt.so")), state);
  const std::string upper = state + "/upper";
  const std::string log = test_support::ReadFileText(upper + kLog);
  for (const char* library :
       {"libpopt.so", "libslang.so", "libnewt.so", "libcrypto.so.3", "libssl.so.3"}) {
    // Read from outside, the map names the sandbox's files below its merged root.
    const std::set<std::string> files = MappedFiles(maps, std::string("/") + library);
    ASSERT_EQ(files.size(), 1u) << library << "\n" << maps;
    // A build that links OpenSSL (one that keeps unused libraries) uses the linked copy.
    const bool linked =
        log.find(std::string(":") + library + " is loaded already") != std::string::npos;
    EXPECT_TRUE(linked || files.begin()->ends_with(std::string(kUninstallDir) + "/" + library))
        << *files.begin();
  }
  EXPECT_TRUE(MappedFiles(maps, "mvsetup-res.").empty()) << "nothing extracted";
  for (const char* name : {"libpopt.so", "libslang.so", "libnewt.so", "libcrypto.so.3",
                           "libssl.so.3", "openssl_nofips.cnf"}) {
    EXPECT_TRUE(fs::exists(upper + kUninstallDir + "/" + name)) << name << " is kept";
  }
  EXPECT_EQ(fs::read_symlink(upper + kUninstallDir + "/openssl.cnf").string(),
            std::string(kUninstallDir) + "/openssl_nofips.cnf");
  EXPECT_NE(log.find(":use_installed_files=1\n"), std::string::npos);
  EXPECT_EQ(log.find(":unlink "), std::string::npos) << "nothing is removed";
}

}  // namespace
