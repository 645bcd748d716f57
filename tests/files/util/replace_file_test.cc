/*
 * Checks that a file is replaced as a whole: new content goes to a temporary neighbour, the name
 * plus ".tmp", and takes the real name only when it is complete. WritePrivateFile does this in one
 * call, while FileReplacement shows the steps, Create, write, release the file, then Commit. The
 * tests look at the permission bits, at stale temporaries and at failures, after which the old
 * content must still be in place.
 */
#include "files/util/replace_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "files/iface/file_errors.h"
#include "files/posix/posix_dir.h"
#include "files/util/file_io.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace fs = std::filesystem;

namespace {

using test_support::Thrown;

Common::String U16(const std::string& text) { return Common::String(text.begin(), text.end()); }

// Gives the permission bits of the entry itself, without following a link. The value for a failed
// lstat lies outside the 07777 mask, so it cannot be mistaken for a mode.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFFu;
}

class ReplaceFileTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void WritePrivate(const std::string& name, const std::string& text) const {
    FileUtils::WritePrivateFile(U16(Path(name)), text.data(), text.size());
  }
  std::unique_ptr<rio_dir> OpenDir() const {
    std::unique_ptr<rio_dir> cwd(OpenCurrentDir());
    return std::unique_ptr<rio_dir>(cwd->OpenDir(U16(dir_.path()).c_str()));
  }

  test_support::TempDir dir_;
};

TEST_F(ReplaceFileTest, PrivateFileIsOwnerOnlyWhateverTheUmaskAndReplacesTheOld) {
  // A umask of 0777 strips every bit from a newly created file, so 0600 can be reached only if the
  // mode is also set explicitly.
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0777}}) {
    test_support::ScopedUmask scoped(mask);
    test_support::WriteFileText(Path("key"), "old");
    // The old file is made readable for others to show that its mode is not carried over to the
    // new one.
    ASSERT_EQ(chmod(Path("key").c_str(), 0644), 0);
    WritePrivate("key", "new content");
    EXPECT_EQ(ModeOf(Path("key")), 0600u) << "umask " << mask;
    EXPECT_EQ(test_support::ReadFileText(Path("key")), "new content");
    EXPECT_FALSE(fs::exists(Path("key.tmp")));
  }
  WritePrivate("empty", "");
  EXPECT_EQ(fs::file_size(Path("empty")), 0u);
}

TEST_F(ReplaceFileTest, ModeIsExactOrLessTheUmask) {
  struct Case {
    FileUtils::CreationMode mode;
    unsigned expected;
  };
  test_support::ScopedUmask scoped(027);
  std::unique_ptr<rio_dir> dir = OpenDir();
  ASSERT_NE(dir, nullptr);
  // Exact ignores the umask of 027; LessUmask applies it, and 0664 without the bits of 027 is
  // 0640.
  for (const Case& c : {Case{FileUtils::CreationMode::Exact(0664), 0664u},
                        Case{FileUtils::CreationMode::LessUmask(0664), 0640u}}) {
    FileUtils::FileReplacement replacement(*dir, u"f");
    std::unique_ptr<rio_file> file;
    ASSERT_FALSE(replacement.Create(c.mode, file));
    EXPECT_EQ(ModeOf(Path("f.tmp")), c.expected);
    // The file is closed before Commit gives it its final name.
    file.reset();
    ASSERT_FALSE(replacement.Commit());
    EXPECT_EQ(ModeOf(Path("f")), c.expected);
  }
}

// A stale temporary file that is a link is removed, never written through.
TEST_F(ReplaceFileTest, StaleTemporaryLinkIsRemovedNotFollowed) {
  test_support::WriteFileText(Path("victim"), "untouched");
  ASSERT_EQ(symlink(Path("victim").c_str(), Path("key.tmp").c_str()), 0);
  WritePrivate("key", "secret");
  EXPECT_EQ(test_support::ReadFileText(Path("victim")), "untouched");
  EXPECT_EQ(test_support::ReadFileText(Path("key")), "secret");
  // symlink_status looks at the name itself, so a link left behind would be found whatever it
  // points to.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("key.tmp"))));
}

TEST_F(ReplaceFileTest, FailuresLeaveTheOldFileAndNoTemporary) {
  test_support::WriteFileText(Path("key"), "old");
  // A directory where the temporary file should be cannot be freed.
  ASSERT_EQ(mkdir(Path("key.tmp").c_str(), 0755), 0);
  Common::Error error = Thrown([&] { WritePrivate("key", "new"); });
  EXPECT_EQ(error.Code(), FileUtils::kCannotCreateFile);
  EXPECT_EQ(error.Reason().Code(), FileError::kCreate);
  EXPECT_EQ(test_support::ReadFileText(Path("key")), "old");
  // Frees the temporary name again, so that the later failures have other causes.
  ASSERT_EQ(rmdir(Path("key.tmp").c_str()), 0);

  error = Thrown([&] { WritePrivate("missing/key", "new"); });
  EXPECT_EQ(error.Code(), FileUtils::kCannotCreateFile);

  // A disk that fills up: the file-size limit of a child process stops the write.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The limit of 16 bytes is set in the child because it would hold for the whole test process.
    struct rlimit limit {
      16, 16
    };
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      WritePrivate("key", std::string(4096, 'x'));
    } catch (const Common::Error& e) {
      // Exit code 0 stands for the expected error, 2 for a different one and 1 for a write that
      // did not fail. _exit skips the destructors, so the child does not remove the directory that
      // the parent still needs.
      _exit(e.Code() == FileUtils::kCannotWriteFile ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(test_support::ReadFileText(Path("key")), "old");
  EXPECT_FALSE(fs::exists(Path("key.tmp")));
}

}  // namespace
