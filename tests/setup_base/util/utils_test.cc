// Setup utilities: directory trees, the sudo caller, the bundle's injected parameters and
// their base64url fields, the support routines, product information and directories.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/text/string_helpers.h"
#include "setup_base/errors/installer_error.h"
#include "setup_base/options/setup_options.h"
#include "setup_base/product/product_dirs.h"
#include "setup_base/product/product_info.h"
#include "setup_base/support/desktop_dir.h"
#include "setup_base/support/placeholder_text.h"
#include "setup_base/support/temp_file_list.h"
#include "setup_base/util/injected_params.h"
#include "setup_base/util/setup_utils.h"
#include "setup_base/util/temp_dir.h"
#include "support/captured_log.h"
#include "support/temp_dir.h"

namespace {

using test_support::CapturedLog;
using test_support::ReadFileText;
using test_support::TempDir;
using test_support::WriteFileText;

// Sets or clears environment variables for one test.
class Environment {
 public:
  // A null value unsets the variable, while "" leaves it set but empty. The two differ for code
  // that only asks whether a variable exists, as the DISPLAY checks below do.
  void Set(const char* name, const char* value) {
    // The old value must be saved before the change, or the destructor would put back the test's
    // own value.
    Remember(name);
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Puts back every variable that was touched, also when a failed ASSERT leaves the test early. An
  // entry without a value stands for a variable that did not exist, so it is unset rather than set
  // to "".
  ~Environment() {
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  void Remember(const char* name) {
    // The first save wins. SUDO_GID is set three times in one test below; a second save would
    // record "0" from the test as the value to restore.
    for (auto& [n, v] : saved_)
      if (n == name) return;
    // The text is copied at once because the pointer from getenv may go stale with the next setenv
    // or unsetenv of that name.
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SetupUtils, MakeDirsMakesEveryLevelAndAcceptsWhatExists) {
  TempDir dir;
  const std::string cwd = std::filesystem::current_path();
  // Relative paths are wanted here, so the process moves into the temporary directory. The working
  // directory belongs to the whole process and must be restored at the end; the checks in between
  // are EXPECTs, which do not leave the test before that happens.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(MakeDirs("a/b/c", 0755), 0);
  EXPECT_TRUE(std::filesystem::is_directory("a/b/c"));
  EXPECT_EQ(MakeDirs("a/b/c", 0755), 0);
  WriteFileText("file", "x");
  EXPECT_EQ(MakeDirs("file", 0755), 0) << "an existing entry of another type counts";
  // "file" is a regular file, so no level can be made below it. This is the failure result, 1,
  // whereas the existing last entry just above is accepted with 0.
  EXPECT_EQ(MakeDirs("file/sub", 0755), 1);
  EXPECT_EQ(MakeDirs("/", 0755), 0);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST(SetupUtils, SudoCallerIds) {
  Environment env;
  const passwd* root = getpwuid(0);
  ASSERT_NE(root, nullptr);
  // With SUDO_UID absent the uid falls back to 0, which is also root's own id. A nonzero account
  // is therefore needed below to show that the variables are read at all.
  env.Set("SUDO_UID", nullptr);
  env.Set("SUDO_GID", "0");
  EXPECT_EQ(GetSudoUid(), 0);
  EXPECT_EQ(GetSudoGid(), 0);
  // The first account with another id and its own group.
  setpwent();
  const passwd* other = nullptr;
  // Accounts with uid 0 or gid 0 are passed over, since their ids could not be told from the
  // fallback 0. The loop also ends at null when no account qualifies, and the ASSERT then stops
  // the test before the pointer is used.
  while ((other = getpwent()) != nullptr && (other->pw_uid == 0 || other->pw_gid == 0)) {
  }
  ASSERT_NE(other, nullptr);
  // The ids are copied out before endpwent because the record lies in storage owned by the account
  // database functions.
  const std::string uid = std::to_string(other->pw_uid);
  const std::string gid = std::to_string(other->pw_gid);
  endpwent();
  env.Set("SUDO_UID", uid.c_str());
  env.Set("SUDO_GID", gid.c_str());
  EXPECT_EQ(GetSudoUid(), std::stoi(uid));
  EXPECT_EQ(GetSudoGid(), std::stoi(gid));
  env.Set("SUDO_GID", "0");
  EXPECT_EQ(GetSudoGid(), 0) << "not the user's primary group";
  // 4000000000 fits an unsigned 32-bit uid but is above the largest signed int, 2147483647. The
  // expected result is 0, not a wrapped negative number.
  env.Set("SUDO_UID", "4000000000");
  EXPECT_EQ(GetSudoUid(), 0) << "unknown user";
  env.Set("DISPLAY", "");
  EXPECT_TRUE(IsDisplaySet());
  env.Set("DISPLAY", nullptr);
  EXPECT_FALSE(IsDisplaySet());
}

struct BundleCase {
  const char* name;
  std::size_t size;  // bytes of the bundle, the tail included
  const char* tail;  // the last bytes
  const char* data;  // what LoadInjectedData keeps
  const char* logLine;
};

// The parameterized cases run as the suite Cases/InjectedBlock, while the plain TESTs below form
// the suite InjectedBlock, so both can use this name.
class InjectedBlock : public ::testing::TestWithParam<BundleCase> {};

TEST_P(InjectedBlock, IsFoundInTheLast4096Bytes) {
  CapturedLog log;
  TempDir dir;
  const std::string tail = GetParam().tail;
  // Filler goes in front so that the tail ends the file and the total is exactly `size`. `size`
  // must not be less than the tail's length, as the unsigned subtraction would wrap.
  std::string bundle(GetParam().size - tail.size(), 'z');
  bundle += tail;
  WriteFileText(dir.File("bundle"), bundle);
  EXPECT_EQ(LoadInjectedData(dir.File("bundle").c_str()), GetParam().data);
  EXPECT_NE(log.Text().find(GetParam().logLine), std::string::npos) << log.Text();
}

// At 4095 bytes the file is one short of the window, so its complete marker pair is not
// considered. At 5000 the window starts at offset 904, but the 33-byte tail starts at 4967; the
// window thus begins with filler and nothing is found, although both markers lie inside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, InjectedBlock,
    ::testing::Values(BundleCase{"TooSmall", 4095, "TOLVANESTARTINJabcTOLVANEENDINJxxxx", "",
                                 "bundle is too small: 4095 < 4096"},
                      BundleCase{"MarkerNotAtTheWindowStart", 5000,
                                 "TOLVANESTARTINJfieldTOLVANEENDINJ", "", "no data found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InjectedBlock, AWindowOfExactly4096BytesIsReadWhole) {
  CapturedLog log;
  TempDir dir;
  // The same window is tried with and without its end marker. A start marker alone yields no data,
  // not the text up to the end of the file.
  for (const bool withEnd : {true, false}) {
    std::string window = withEnd ? "TOLVANESTARTINJa~b~cTOLVANEENDINJ" : "TOLVANESTARTINJa~b~c";
    window.resize(4096, ' ');
    WriteFileText(dir.File("bundle"), window);
    EXPECT_EQ(LoadInjectedData(dir.File("bundle").c_str()), withEnd ? "a~b~c" : "");
  }
  EXPECT_NE(log.Text().find("LoadInjectedData: Success"), std::string::npos);
  EXPECT_NE(log.Text().find("LoadInjectedData: no data found"), std::string::npos);
}

TEST(InjectedBlock, TheWindowMustStartWithTheMarker) {
  CapturedLog log;
  TempDir dir;
  std::string window = "TOLVANESTARTINJa~bTOLVANEENDINJTOLVANEENDINJ";
  window.resize(4096, ' ');
  // The 100 leading bytes put the window at offset 100, exactly where the start marker stands. The
  // second end marker shows that the data stops at the first one.
  WriteFileText(dir.File("bundle"), std::string(100, 'q') + window);
  EXPECT_EQ(LoadInjectedData(dir.File("bundle").c_str()), "a~b") << "the first end marker";
  // A null path and a file that cannot be opened both give "", so only the log lines checked below
  // tell them apart.
  EXPECT_EQ(LoadInjectedData(nullptr), "");
  EXPECT_EQ(LoadInjectedData(dir.File("none").c_str()), "");
  EXPECT_NE(log.Text().find("LoadInjectedData: no bundle -> no data"), std::string::npos);
  EXPECT_NE(log.Text().find("LoadInjectedData: failed to open bundle. Error:\n"),
            std::string::npos);
}

TEST(InjectedBlock, FieldsByIndexAndTheUnfilledMarker) {
  CapturedLog log;
  EXPECT_EQ(GetInjectedParameterOf("srv~k=v~wl=1", 0), "srv");
  EXPECT_EQ(GetInjectedParameterOf("srv~k=v~wl=1", 1), "k=v");
  EXPECT_EQ(GetInjectedParameterOf("srv~k=v~wl=1", 2), "wl=1");
  EXPECT_EQ(GetInjectedParameterOf("srv~k=v~wl=1", 3), "");
  // Index 1 does exist here and holds "a", yet the result is empty: data whose first field is the
  // unfilled marker counts as having no fields.
  EXPECT_EQ(GetInjectedParameterOf("incipiens~a", 1), "");
  EXPECT_EQ(GetInjectedParameterOf("", 0), "");
  const std::string text = log.Text();
  EXPECT_NE(text.find("GetInjectedParameter returning *** for index 1"), std::string::npos);
  EXPECT_EQ(text.find("k=v"), std::string::npos) << "field values stay out of the log";
  EXPECT_NE(text.find("GetInjectedParameter called for index 1, hasData: false"),
            std::string::npos);
}

// `decoded` is "" both for empty input and for refused input, since the decoder returns no
// separate error.
struct Base64Case {
  const char* name;
  const char* text;
  const char* decoded;
};

class Base64Url : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Url, DecodesOrGivesNothing) {
  EXPECT_EQ(Base64Decode(GetParam().text), GetParam().decoded);
}

// Seven characters carry 42 bits: five whole bytes and two spare bits, so "aGVsbG8" needs no pad.
// In "aGVsbG8xa" the ninth character stands alone with 6 bits, too few for a byte, and the whole
// text is refused rather than cut short. "-_-_" is 62, 63, 62, 63 in the URL alphabet, which packs
// into FB FF BF.
INSTANTIATE_TEST_SUITE_P(Cases, Base64Url,
                         ::testing::Values(Base64Case{"Empty", "", ""},
                                           Base64Case{"Plain", "aGVsbG8", "hello"},
                                           Base64Case{"Padded", "aGVsbG8=", "hello"},
                                           Base64Case{"TrailingLineFeed", "aGVsbG8=\n", "hello"},
                                           Base64Case{"BlanksAnywhere", "aG Vs\tbG\r8", "hello"},
                                           Base64Case{"UrlAlphabet", "-_-_", "\xfb\xff\xbf"},
                                           Base64Case{"PlusRefused", "+/+/", ""},
                                           Base64Case{"LoneFinalCharacter", "aGVsbG8xa", ""},
                                           Base64Case{"TextAfterPad", "aGVsbG8=x", ""},
                                           Base64Case{"TopBitRefused", "aGVs\xC3\xA9", ""},
                                           Base64Case{"EnrollmentField",
                                                      "ZW5yb2xsbWVudF90b2tlbj1hYmM",
                                                      "enrollment_token=abc"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TempDir, DefaultAndResolvedDirectory) {
  // The options are shared by the whole process, so the test starts from an unset directory and
  // resets it at the end.
  Options().tmpDir.reset();
  EXPECT_EQ(GetTempDir(), "/var/tmp");
  EXPECT_EQ(MakeTempPath("mvsetup.XXXXXX"), "/var/tmp/mvsetup.XXXXXX");
  ResolveTempDirOption();
  // Resolving with no option given stores the default in the option itself, so later code can
  // dereference it.
  EXPECT_EQ(*Options().tmpDir, "/var/tmp");
  TempDir dir;
  std::filesystem::create_directory(dir.File("real"));
  std::filesystem::create_directory_symlink(dir.File("real"), dir.File("link"));
  Options().tmpDir = dir.File("link");
  ResolveTempDirOption();
  // The link is replaced by its target; later paths then no longer depend on where the link
  // points.
  EXPECT_EQ(GetTempDir(), dir.File("real"));
  CapturedLog log;
  Options().tmpDir = dir.File("absent");
  try {
    ResolveTempDirOption();
    // Reached only if no exception came; without it a silent success would pass the test.
    ADD_FAILURE();
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.Descr()), "Failed to resolve the specified temporary directory '" +
                                              dir.File("absent") +
                                              "'. Error: No such file or directory");
  }
  Options().tmpDir.reset();
}

TEST(TempFileList, RemovesAllButTheKeptFilesAndItsPrivateDirectories) {
  CapturedLog log;
  TempDir dir;
  WriteFileText(dir.File("gone"), "1");
  WriteFileText(dir.File("kept"), "2");
  std::filesystem::create_directory(dir.File("private"));
  WriteFileText(dir.File("private/lib.so"), "3");
  TempFileList list;
  list.Add(dir.File("gone"), false);
  list.Add(dir.File("kept"), true);
  list.AddPrivateDirectory(dir.File("private"));
  // The list is emptied of the kept entry too: "kept" survives on disk but is no longer tracked.
  // The private directory goes together with the file in it, which was never added by itself.
  list.RemoveAll();
  EXPECT_TRUE(list.Empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("gone")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("kept")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("private")));
  EXPECT_NE(log.Text().find("unlink " + dir.File("gone") + "\n"), std::string::npos);
  EXPECT_EQ(log.Text().find("unlink " + dir.File("kept")), std::string::npos);
}

// A private directory whose name was pointed elsewhere (its parent may be the invoking
// user's home) is not emptied: the files of the directory behind the link stay.
TEST(TempFileList, APrivateDirectoryReplacedByALinkIsLeftAlone) {
  CapturedLog log;
  TempDir dir;
  std::filesystem::create_directory(dir.File("elsewhere"));
  WriteFileText(dir.File("elsewhere/precious"), "1");
  std::filesystem::create_directory_symlink(dir.File("elsewhere"), dir.File("private"));
  TempFileList list;
  list.AddPrivateDirectory(dir.File("private"));
  list.RemoveAll();
  EXPECT_TRUE(std::filesystem::exists(dir.File("elsewhere/precious")));
  // The log is checked as well, so that even a failed attempt on the file behind the link would
  // show.
  EXPECT_EQ(log.Text().find("precious"), std::string::npos);
}

// `dir` is compared only when `result` is 0; the failing cases leave it empty.
struct DesktopCase {
  const char* name;
  const char* file;  // the user-dirs.dirs content; null: no file
  int result;
  const char* dir;  // relative to the home directory
};

class DesktopDir : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopDir, ReadsTheXdgDesktopLine) {
  TempDir home;
  std::filesystem::create_directories(home.File(".config"));
  std::filesystem::create_directories(home.File("Desktop"));
  if (GetParam().file != nullptr)
    WriteFileText(home.File(".config/user-dirs.dirs"), GetParam().file);
  std::string out;
  EXPECT_EQ(GetXdgDesktopDirOfHome(home.path(), out), GetParam().result);
  if (GetParam().result == 0) {
    // $HOME must expand to the home passed in, here the temporary directory, and not to the HOME
    // of the process running the test.
    EXPECT_EQ(out, home.File(GetParam().dir));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopDir,
    ::testing::Values(
        DesktopCase{"QuotedHome", "XDG_DOCUMENTS_DIR=\"x\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", 0,
                    "Desktop"},
        DesktopCase{"UnquotedKeepsItsLineEnd", "XDG_DESKTOP_DIR=$HOME/Desktop\n", 2, ""},
        DesktopCase{"NoLine", "# nothing\n", 2, ""}, DesktopCase{"NoFile", nullptr, 2, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The file is the invoking user's: what they put there cannot hold up the root run.
TEST(DesktopDir, AFifoADeviceOrAHugeFileIsNotRead) {
  TempDir home;
  std::filesystem::create_directories(home.File(".config"));
  const std::string file = home.File(".config/user-dirs.dirs");
  // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never ends. The
  // large file has a well-formed desktop line after 100000 filler bytes, so a result of 2 shows
  // that it was not simply read through.
  const std::function<void()> plants[] = {
      [&] { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); },
      [&] { std::filesystem::create_symlink("/dev/zero", file); },
      [&] { WriteFileText(file, std::string(100000, '#') + "\nXDG_DESKTOP_DIR=\"$HOME\"\n"); }};
  for (const auto& plant : plants) {
    // The previous plant must go first: mkfifo and create_symlink fail on an existing name, and
    // writing the large file would follow the link to /dev/zero.
    std::filesystem::remove(file);
    plant();
    const auto start = std::chrono::steady_clock::now();
    std::string out;
    EXPECT_EQ(GetXdgDesktopDirOfHome(home.path(), out), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
}

TEST(DesktopDir, UnknownUser) {
  // The output starts non-empty to prove that a failed lookup clears it. An unknown user gives 1,
  // distinct from the 2 for a home without a usable entry.
  std::string out = "x";
  EXPECT_EQ(GetXdgDesktopDir(4000000000u, out), 1);
  EXPECT_EQ(out, "");
}

TEST(TextFormat, PlaceholdersAndAbsentArguments) {
  EXPECT_EQ(FormatTextArgs3("{0}: Invalid argument {1}: {2}\n", "p", "'--x'", "unknown option"),
            "p: Invalid argument '--x': unknown option\n");
  // Placeholders are filled by index, not by position, and a null argument counts as empty text:
  // {1} gives "b" and {0} nothing.
  EXPECT_EQ(FormatTextArgs2("{1}{0}", nullptr, "b"), "b");
  EXPECT_EQ(FormatTextArg("{0}", "a"), "a");
  // The buffer starts with "x" to show that each conversion replaces its content instead of
  // appending; a null source gives empty text.
  Common::String wide = u"x";
  EXPECT_EQ(U16FromUtf8(wide, "\xC3\xA9"), u"\u00E9");
  EXPECT_EQ(U16FromUtf8(wide, nullptr), u"");
}

TEST(ProductInfo, TextForm) {
  EXPECT_EQ(FormatProductInfo(GetThisProductInfo()), "TB_CLOUD 26.11.43601 VENDOR_TOLVANE");
  // An unknown vendor, 9, still prints as VENDOR_NONE, but an unknown product, 6 in the next case,
  // makes the whole text empty.
  EXPECT_EQ(FormatProductInfo({TB_NONE, 0, 0, 0, 9}), "TB_NONE 0.0.0 VENDOR_NONE");
  EXPECT_EQ(FormatProductInfo({6, 1, 2, 3, 1}), "");
}

TEST(ProductDirs, NamesFromTheShippedResources) {
  EXPECT_EQ(GetProductLibDir(), "/usr/lib/Tolvane");
  EXPECT_EQ(GetProductFamilyDir(), "/usr/lib/Tolvane/KeepAndMend");
  EXPECT_EQ(GetFamilyCommonDir(), "/usr/lib/Tolvane/KeepAndMend/Common");
  EXPECT_EQ(GetSystemLibsConfigPath(), "/usr/lib/Tolvane/system_libs/config");
  EXPECT_EQ(GetDmsRoleFilePath(), "/usr/lib/Tolvane/KeepAndMend/role_is_dms");
}

}  // namespace
