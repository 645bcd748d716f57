// Setup utilities: directory trees, the sudo caller, the temporary directory and the run's
// temporary files, the formatting of texts, product information and directories.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "run/errors/installer_error.h"
#include "run/options/setup_options.h"
#include "run/product/product_dirs.h"
#include "run/product/product_info.h"
#include "run/util/setup_utils.h"
#include "run/util/temp_dir.h"
#include "run/util/temp_file_list.h"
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
  // A null value clears the variable. The old value is saved before either change, since it could
  // not be read afterwards.
  void Set(const char* name, const char* value) {
    Remember(name);
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Puts back what each variable held before its first change; one that did not exist is removed
  // again instead of being left empty.
  ~Environment() {
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  // Keeps only the value from before the first change. Setting SUDO_GID three times in one test
  // must restore the caller's value, not the second one set by the test.
  void Remember(const char* name) {
    for (auto& [n, v] : saved_)
      if (n == name) return;
    // The text is copied at once, because the pointer from getenv may no longer be valid after the
    // next setenv or unsetenv.
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SetupUtils, MakeDirsMakesEveryLevelAndAcceptsWhatExists) {
  TempDir dir;
  // The working directory belongs to the whole process, so it is remembered here and restored at
  // the end, before the temporary directory is deleted and other tests run.
  const std::string cwd = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(MakeDirs("a/b/c", 0755), 0);
  EXPECT_TRUE(std::filesystem::is_directory("a/b/c"));
  EXPECT_EQ(MakeDirs("a/b/c", 0755), 0);
  WriteFileText("file", "x");
  EXPECT_EQ(MakeDirs("file", 0755), 0) << "an existing entry of another type counts";
  // Here the regular file is a parent rather than the last component, so no directory can be made
  // below it and the call reports failure.
  EXPECT_EQ(MakeDirs("file/sub", 0755), 1);
  // The root has no component to create and must count as existing.
  EXPECT_EQ(MakeDirs("/", 0755), 0);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST(SetupUtils, SudoCallerIds) {
  Environment env;
  const passwd* root = getpwuid(0);
  ASSERT_NE(root, nullptr);
  env.Set("SUDO_UID", nullptr);
  env.Set("SUDO_GID", "0");
  EXPECT_EQ(GetSudoUid(), 0);
  EXPECT_EQ(GetSudoGid(), 0);
  // The first account with another id and its own group.
  setpwent();
  const passwd* other = nullptr;
  // The condition does all the work: it passes over accounts whose user or group id is 0, since 0
  // is also what the functions return when they reject a value.
  while ((other = getpwent()) != nullptr && (other->pw_uid == 0 || other->pw_gid == 0)) {
  }
  ASSERT_NE(other, nullptr);
  // getpwent returns static storage that later account lookups may overwrite, so both ids are
  // copied into strings before anything else is called.
  const std::string uid = std::to_string(other->pw_uid);
  const std::string gid = std::to_string(other->pw_gid);
  endpwent();
  env.Set("SUDO_UID", uid.c_str());
  env.Set("SUDO_GID", gid.c_str());
  EXPECT_EQ(GetSudoUid(), std::stoi(uid));
  EXPECT_EQ(GetSudoGid(), std::stoi(gid));
  env.Set("SUDO_GID", "0");
  EXPECT_EQ(GetSudoGid(), 0) << "not the user's primary group";
  // The number fits an unsigned 32-bit id but not a signed int. With no such account the answer
  // falls back to 0.
  env.Set("SUDO_UID", "4000000000");
  EXPECT_EQ(GetSudoUid(), 0) << "unknown user";
  // Being set is what counts, even with an empty value.
  env.Set("DISPLAY", "");
  EXPECT_TRUE(IsDisplaySet());
  env.Set("DISPLAY", nullptr);
  EXPECT_FALSE(IsDisplaySet());
}

TEST(TempDir, DefaultAndResolvedDirectory) {
  // The options are shared by all tests in the process, so the test clears the directory before it
  // starts and again at its end.
  Options().tmpDir.reset();
  EXPECT_EQ(GetTempDir(), "/var/tmp");
  EXPECT_EQ(MakeTempPath("mvsetup.XXXXXX"), "/var/tmp/mvsetup.XXXXXX");
  // With no directory given, resolving stores the default in the option, so the option can be read
  // directly afterwards.
  ResolveTempDirOption();
  EXPECT_EQ(*Options().tmpDir, "/var/tmp");
  TempDir dir;
  std::filesystem::create_directory(dir.File("real"));
  std::filesystem::create_directory_symlink(dir.File("real"), dir.File("link"));
  // A link is replaced by the directory behind it, so later uses of the option no longer depend on
  // where the link points.
  Options().tmpDir = dir.File("link");
  ResolveTempDirOption();
  EXPECT_EQ(GetTempDir(), dir.File("real"));
  CapturedLog log;
  Options().tmpDir = dir.File("absent");
  try {
    ResolveTempDirOption();
    // Reached only when nothing was thrown.
    ADD_FAILURE();
  } catch (const FatalError& error) {
    EXPECT_EQ(std::string(error.Descr()), "Failed to resolve the specified temporary directory '" +
                                              dir.File("absent") +
                                              "'. Error: No such file or directory");
  }
  Options().tmpDir.reset();
}

TEST(TempDir, AnonymousTempFileLeavesNoName) {
  TempDir dir;
  Options().tmpDir = dir.path();
  std::FILE* stream = CreateAnonymousTempFile();
  ASSERT_NE(stream, nullptr);
  std::fputs("data", stream);
  // C streams need a reposition or flush between writing and reading; this one also returns to the
  // first byte.
  std::rewind(stream);
  // Eight zeroed bytes for four read ones leave the terminator that the string comparison needs.
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, 4, stream), 4u);
  EXPECT_STREQ(text, "data");
  // Checked while the stream is still open: the name is already gone although the data can be
  // read.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  std::fclose(stream);
  Options().tmpDir.reset();
}

TEST(TempDir, AnonymousTempFileFailsWithAFatalError) {
  CapturedLog log;
  Options().tmpDir = "/nonexistent-dir-of-the-test";
  try {
    CreateAnonymousTempFile();
    FAIL();
  } catch (const FatalError& error) {
    // The message shows the name pattern with its X characters unfilled, since no file was ever
    // made from it.
    EXPECT_STREQ(error.Descr(),
                 "Failed to create temporary file '/nonexistent-dir-of-the-test/mvsetup.XXXXXX': "
                 "No such file or directory");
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
  // The flag marks a file to be kept: false is deleted by RemoveAll, true is only dropped from the
  // list.
  list.Add(dir.File("gone"), false);
  list.Add(dir.File("kept"), true);
  // The directory is not empty, so its contents must be removed with it.
  list.AddPrivateDirectory(dir.File("private"));
  list.RemoveAll();
  EXPECT_TRUE(list.Empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("gone")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("kept")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("private")));
  // The line end in the searched text makes the match exact. The search for the kept file below
  // leaves it out, so that a longer line starting the same way would also be noticed.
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
  // The link already stands at the name when it is registered and when the removal runs. Following
  // it would delete the file behind it.
  list.AddPrivateDirectory(dir.File("private"));
  list.RemoveAll();
  EXPECT_TRUE(std::filesystem::exists(dir.File("elsewhere/precious")));
  EXPECT_EQ(log.Text().find("precious"), std::string::npos);
}

TEST(ProductInfo, TextForm) {
  EXPECT_EQ(FormatProductInfo(GetThisProductInfo()), "TB_CLOUD 26.11.43601 VENDOR_TOLVANE");
  // The second to fourth numbers form the version. A last field of 9 is written as VENDOR_NONE,
  // whereas a first field of 6 below makes the whole text empty.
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
