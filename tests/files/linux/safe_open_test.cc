// Opening logs for appending and small input files for reading at paths others may have
// prepared: links, FIFOs, devices, directories and oversized files.
#include "files/linux/safe_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using test_support::ReadFileText;
using test_support::ScopedUmask;
using test_support::TempDir;
using test_support::WriteFileText;

// Permission bits of the path itself; lstat does not follow a link. A missing path gives 0, which
// matches none of the modes expected here.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The assertion also catches a short write. It ends only this helper, so the calling test goes on.
void Append(const Common::UniqueFd& fd, const std::string& text) {
  ASSERT_EQ(write(fd.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(OpenAppendOnly, CreatesWithTheGivenModeWhateverTheUmask) {
  // A mask of 077 would cut 0644 down to 0600 if the mode came from the creating open alone, so
  // this case shows that the full mode is set regardless. 000 is the plain case.
  for (const mode_t mask : {000, 077}) {
    ScopedUmask scoped(mask);
    TempDir dir;
    const std::string path = dir.File("log");
    Common::UniqueFd fd = OpenAppendOnly(path, 0644);
    ASSERT_TRUE(fd) << std::strerror(errno);
    Append(fd, "one\n");
    EXPECT_EQ(ModeOf(path), 0644u) << "umask " << mask;
  }
}

TEST(OpenAppendOnly, AnExistingFileKeepsItsModeAndIsAppendedTo) {
  ScopedUmask scoped(000);
  TempDir dir;
  const std::string path = dir.File("log");
  WriteFileText(path, "old\n");
  // Differs from the 0644 passed below, so a mode wrongly applied to an existing file would show.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  {
    Common::UniqueFd fd = OpenAppendOnly(path, 0644);
    ASSERT_TRUE(fd);
    Append(fd, "new\n");
  }
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ReadFileText(path), "old\nnew\n");
}

// plant puts something other than a regular file at path. target is where the link cases point;
// the other two leave it alone.
struct RefusedCase {
  const char* name;
  void (*plant)(const std::string& path, const std::string& target);
};

class OpenAppendRefuses : public ::testing::TestWithParam<RefusedCase> {};

// Nothing planted at the path is written through, created or waited for.
TEST_P(OpenAppendRefuses, WhatIsNoRegularFileOfItsOwn) {
  TempDir dir;
  const std::string path = dir.File("log");
  const std::string target = dir.File("target");
  GetParam().plant(path, target);
  // exists follows links. Only the link to a file has a target beforehand; the dangling link must
  // not get one created by the open.
  const bool targetExisted = std::filesystem::exists(target);
  const auto start = std::chrono::steady_clock::now();
  Common::UniqueFd fd = OpenAppendOnly(path, 0644);
  EXPECT_FALSE(fd);
  // A blocking open of a FIFO for writing waits for a reader, and none comes here. The refusal has
  // to be prompt.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(std::filesystem::exists(target), targetExisted);
  if (targetExisted && std::filesystem::is_regular_file(target)) {
    // Neither a write nor a change of mode may go through the link: 0644 was asked for, and the
    // target has to stay at 0600.
    EXPECT_EQ(ReadFileText(target), "root only\n");
    EXPECT_EQ(ModeOf(target), 0600u);
  }
  // The stream variant has to refuse the same things.
  EXPECT_FALSE(OpenAppendStream(path, 0644));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenAppendRefuses,
    ::testing::Values(RefusedCase{"LinkToAFile",
                                  [](const std::string& path, const std::string& target) {
                                    WriteFileText(target, "root only\n");
                                    chmod(target.c_str(), 0600);
                                    std::filesystem::create_symlink(target, path);
                                  }},
                      RefusedCase{"DanglingLink",
                                  [](const std::string& path, const std::string& target) {
                                    std::filesystem::create_symlink(target, path);
                                  }},
                      RefusedCase{"Fifo",
                                  [](const std::string& path, const std::string&) {
                                    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
                                  }},
                      RefusedCase{"Directory",
                                  [](const std::string& path, const std::string&) {
                                    std::filesystem::create_directory(path);
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// error is 0 or the expected errno value. content is what the file is given, and on success also
// what must be read back.
struct ReadCase {
  const char* name;
  std::string path;  // "@" + name: a file of the test directory
  std::string content;
  int error;
};

class SmallRegularFile : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SmallRegularFile, IsReadWholeOrRefusedAtOnce) {
  const ReadCase& c = GetParam();
  TempDir dir;
  std::string path = c.path;
  // Handled before the general '@' case, which would create a regular file of that name. Paths
  // without '@' are used as they stand.
  if (path == "@fifo") {
    path = dir.File("fifo");
    ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
  } else if (path[0] == '@') {
    path = dir.File(path.substr(1));
    WriteFileText(path, c.content);
  }
  // Filled beforehand to show that the old text goes in both outcomes: replaced on success, even
  // by an empty file, and cleared on an error.
  std::string content = "stale";
  const auto start = std::chrono::steady_clock::now();
  // The cap of 16 bytes is inclusive: a file of 16 is read whole, one of 17 gives EFBIG and no
  // partial content.
  EXPECT_EQ(ReadSmallRegularFile(path, 16, content), c.error);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(content, c.error == 0 ? c.content : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmallRegularFile,
    ::testing::Values(ReadCase{"Empty", "@empty", "", 0},
                      ReadCase{"ExactlyTheCap", "@cap", std::string(16, 'x'), 0},
                      ReadCase{"OverTheCap", "@big", std::string(17, 'x'), EFBIG},
                      ReadCase{"Fifo", "@fifo", "", EINVAL},
                      ReadCase{"EndlessDevice", "/dev/zero", "", EINVAL},
                      ReadCase{"Directory", "/", "", EINVAL},
                      ReadCase{"Missing", "/nonexistent/file", "", ENOENT}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
