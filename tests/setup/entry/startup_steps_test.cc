// The entry's own start-up steps: the program's names, the unload flag of the product
// configuration, the FIPS option and the free-space check of automatic updates.
#include "setup/entry/startup_steps.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/error/error.h"
#include "support/captured_log.h"
#include "support/recording_runner.h"
#include "support/temp_dir.h"

namespace {

using test_support::CapturedLog;
using test_support::TempDir;
using test_support::WriteFileText;

// Checks four start-up steps on made-up input: the program name is cut and split, a configuration
// file is scanned for one flag, a FIPS value is passed through, and free space is added up per
// device. For the space check a Machine plays both outside sources. Its Devices() callback says
// which device a directory is on, and Answer() scripts the matching df output into the runner,
// which has to happen before ValidateFreeSpace runs. A shortage arrives as a Common::Error, while
// a check that passes or is skipped simply returns.
struct NameCase {
  const char* argv0;
  const char* programName;
};

class ProgramName : public ::testing::TestWithParam<NameCase> {};

// CutInstSuffix works in place on a writable buffer, so the parameter is first copied into a
// string. The result is read back through c_str() because the string's own size does not follow a
// cut made in its buffer. "a.inst.inst" is expected to stay whole, and so is "setup.install",
// where ".inst" is only the start of a longer ending.
TEST_P(ProgramName, InstSuffixIsCutOnlyAtTheEnd) {
  std::string text = GetParam().argv0;
  CutInstSuffix(text.data());
  EXPECT_EQ(BaseName(text.c_str()), GetParam().programName);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramName,
                         ::testing::Values(NameCase{"/tmp/x/setup.inst", "setup"},
                                           NameCase{"a.inst.inst", "a.inst.inst"},
                                           NameCase{"./mvsetup_agent", "mvsetup_agent"},
                                           NameCase{"linux_agent.inst", "linux_agent"},
                                           NameCase{"setup.install", "setup.install"}));

struct FlagCase {
  const char* name;
  const char* text;
  bool set;
};

class SkipFlag : public ::testing::TestWithParam<FlagCase> {};

// The flag counts only when "export" starts the line, blanks or tabs follow it and the value is 1.
// The Export case has it on the second line, so reading must go on past other exports, and the
// Tabs case has no line feed at the end.
TEST_P(SkipFlag, OnlyAnExportLineSetsIt) {
  TempDir dir;
  WriteFileText(dir.File("config"), GetParam().text);
  EXPECT_EQ(ReadSkipTvblkUnloadFlag(dir.File("config")), GetParam().set);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipFlag,
    ::testing::Values(FlagCase{"Export", "export NOSMBFS=1\nexport SKIP_TVBLK_UNLOAD=1\n", true},
                      FlagCase{"Tabs", "export\t \tSKIP_TVBLK_UNLOAD=1", true},
                      FlagCase{"NoBlank", "exportSKIP_TVBLK_UNLOAD=1\n", false},
                      FlagCase{"OtherWordBetween", "export X SKIP_TVBLK_UNLOAD=1\n", false},
                      FlagCase{"NotAnExport", "SKIP_TVBLK_UNLOAD=1\n", false},
                      FlagCase{"Indented", " export SKIP_TVBLK_UNLOAD=1\n", false},
                      FlagCase{"Zero", "export SKIP_TVBLK_UNLOAD=0\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SkipFlag, AMissingFileIsNoError) {
  EXPECT_FALSE(ReadSkipTvblkUnloadFlag("/nonexistent/system_libs/config"));
}

// Both 0 and 2 come back as given, so 0 is a real choice here and not a sign for "undecided". The
// colon that opens the searched texts is the one that ends an entry's time stamp.
TEST(FipsMode, AGivenValueIsUsedUnchanged) {
  CapturedLog log;
  EXPECT_EQ(DecideFipsMode(0), 0);
  EXPECT_EQ(DecideFipsMode(2), 2);
  EXPECT_NE(log.Text().find(":Fips mode: 2\n"), std::string::npos);
  EXPECT_NE(log.Text().find(":Main start:Trace PATH, PATH="), std::string::npos);
}

// The exact command text for one directory. The scripted answers and the expected runner lines are
// both built from it, so a change to the command in the product has to be repeated here.
std::string DfLine(const std::string& dir) { return "df -k " + dir + " --output=avail | tail -1"; }

// One machine: directory to device, device to the free KiB df reports.
struct Machine {
  // A directory left out of this map is one whose stat call fails.
  std::map<std::string, dev_t> devices;
  // Each device used in devices needs an entry here, because Answer() reads it with at(), which
  // throws for a missing key.
  std::map<dev_t, std::string> df;
  int dfStatus = 0;

  // The returned callback holds a pointer to this Machine, so the object must outlive it. For an
  // unknown directory it sets result to -1, returns false and leaves device untouched.
  DirectoryDevice Devices() const {
    return [this](const char* dir, dev_t& device, int& result) {
      const auto found = devices.find(dir);
      result = found == devices.end() ? -1 : 0;
      if (found != devices.end()) device = found->second;
      return result == 0;
    };
  }
  // Scripts the df answers of the machine into the recording runner.
  void Answer(test_support::RecordingRunner& runner) const {
    // Directories on the same device get the same answer, just as df reports one figure for a
    // whole file system.
    for (const auto& [dir, device] : devices) runner.Answer(DfLine(dir), dfStatus, df.at(device));
  }
};

// Puts all five directories on device 1. The text is handed on unparsed, so a case can also pass
// blanks, line feeds or something that is no number.
Machine OneDevice(const char* kib) {
  Machine m;
  for (const char* d : {"/usr/lib", "/var/lib", "/tmp", "/var/tmp", "/opt"}) m.devices[d] = 1;
  m.df[1] = kib;
  return m;
}

struct SpaceCase {
  const char* name;
  Machine machine;
  const char* failedDir;  // null: the check passes
};

class FreeSpace : public ::testing::TestWithParam<SpaceCase> {};

// An empty string stands for "no error", which lets passing and failing cases share one
// comparison. An error with another message becomes "other" and so matches no case.
TEST_P(FreeSpace, DirectoriesOnOneDeviceMustFitTogether) {
  CapturedLog log;
  test_support::RecordingRunner runner;
  GetParam().machine.Answer(runner);
  std::string failed;
  try {
    ValidateFreeSpace(GetParam().machine.Devices());
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), 0x2E40004u);
    EXPECT_EQ(error.Line(), 1100u);
    EXPECT_STREQ(error.Function(), "ValidateFreeSpace");
    failed = error.Message() == u"No enough free space to install the product to directory '/opt'."
                 ? "/opt"
                 : "other";
  }
  EXPECT_EQ(failed, GetParam().failedDir != nullptr ? GetParam().failedDir : "") << log.Text();
}

// The three devices offer 614400 + 788480 + 870400 = 2273280 KiB, the same total that is just
// enough on a single device. The 700000 given to OneDevice is overwritten below.
Machine SplitDevices() {
  Machine m = OneDevice("700000");
  m.devices["/opt"] = 2;
  // This is the one answer with a line feed of its own, which is why the log expected in the last
  // test ends in an empty line.
  m.df[2] = "614400\n";
  m.df[1] = "788480";
  m.devices["/usr/lib"] = 3;
  m.df[3] = "870400";
  return m;
}

// The answer of 0 KiB would be far too little, so the case can pass only if a failed df makes the
// check give up before the number counts.
Machine DfFails() {
  Machine m = OneDevice("0");
  m.dfStatus = 1;
  return m;
}

// One directory without a device is enough to skip the check, even though the other four report 0
// KiB.
Machine NoStat() {
  Machine m = OneDevice("0");
  m.devices.erase("/usr/lib");
  return m;
}

// The first two cases lie on either side of the limit: 2273279 KiB fails and 2273280 KiB passes.
// The error names /opt, the last directory to be measured. The leading blank in the first answer
// must not disturb the parsing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreeSpace,
    ::testing::Values(SpaceCase{"OneKiBShort", OneDevice(" 2273279\n"), "/opt"},
                      SpaceCase{"JustEnough", OneDevice("2273280\n"), nullptr},
                      SpaceCase{"SeparateDevices", SplitDevices(), nullptr},
                      SpaceCase{"DfFailureSkipsTheCheck", DfFails(), nullptr},
                      SpaceCase{"NonNumericAnswerSkipsTheCheck", OneDevice("n/a"), nullptr},
                      SpaceCase{"StatFailureSkipsTheCheck", NoStat(), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FreeSpaceLog, EachDirectoryIsMeasuredByDfThroughTheCommandRunner) {
  CapturedLog log;
  test_support::RecordingRunner runner;
  const Machine machine = SplitDevices();
  machine.Answer(runner);
  ValidateFreeSpace(machine.Devices());
  EXPECT_EQ(runner.Lines(),
            (std::vector<std::string>{DfLine("/usr/lib"), DfLine("/var/lib"), DfLine("/tmp"),
                                      DfLine("/var/tmp"), DfLine("/opt")}));
  // The free space is read from the command's output, so a call that did not capture it would be
  // of no use.
  for (const auto& call : runner.Calls()) EXPECT_TRUE(call.captured) << call.line;
  // The log without the time stamps: an entry's first line starts with one.
  std::string lines;
  std::istringstream text(log.Text());
  for (std::string line; std::getline(text, line);) {
    // A stamp takes 24 characters and a colon follows at index 24, so the message starts at 25.
    // Continuation lines such as "ret: 0" are too short to be taken for stamped ones.
    const bool stamped = line.size() > 25 && line[24] == ':';
    lines += (stamped ? line.substr(25) : line) + "\n";
  }
  EXPECT_EQ(lines,
            "Try to run command: df -k /usr/lib --output=avail | tail -1\n"
            "ret: 0\nOutput: 870400\n"
            "Try to run command: df -k /var/lib --output=avail | tail -1\n"
            "ret: 0\nOutput: 788480\n"
            "Try to run command: df -k /tmp --output=avail | tail -1\n"
            "ret: 0\nOutput: 788480\n"
            "Try to run command: df -k /var/tmp --output=avail | tail -1\n"
            "ret: 0\nOutput: 788480\n"
            "Try to run command: df -k /opt --output=avail | tail -1\n"
            "ret: 0\nOutput: 614400\n\n");
}

}  // namespace
