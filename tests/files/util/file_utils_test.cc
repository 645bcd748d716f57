// Tree and copy utilities on temporary directories: recursive creation (also racing and
// over an existing file), recursive removal that never follows links, block copies and
// MD5 with sources that give short reads.
#include "files/util/file_utils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/text/utf.h"
#include "files/iface/file_errors.h"
#include "files/posix/posix_dir.h"
#include "files/util/memory_file.h"
#include "files/util/memory_file_testing.h"
#include "support/temp_dir.h"

namespace {

using DirPtr = std::unique_ptr<rio_dir>;

// Opens a path through the current directory's object, which is gone when this returns, so the
// result has to work without it. The path need not exist: tests open missing targets and links
// this way and expect the later operation to report the problem.
DirPtr OpenPath(const std::string& path) {
  DirPtr cwd(OpenCurrentDir());
  return DirPtr(cwd->OpenDir(Common::ConvertFromUtf8(path).c_str()));
}

// lstat looks at the entry itself, so a link to a directory does not count as one.
bool IsDir(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// True for a dangling link too, which lets the tests see whether a link itself was removed.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

struct CreateCase {
  const char* name;
  const char* prepare;  // a shell-free description: "dir:a" makes a directory, "file:a" a file,
                        // "link:a=b" a link a -> b; separated by ';'
  const char* target;
  std::uint32_t code;  // 0: success
};

// Carries out the steps from left to right, so a directory has to be listed before its contents.
// For "dir:real;link:alias=real" it makes the directory real, then the link alias. A failed
// ASSERT_EQ ends this helper only, not the test that called it.
void Prepare(const test_support::TempDir& temp, const std::string& steps) {
  std::size_t start = 0;
  while (start < steps.size()) {
    std::size_t end = steps.find(';', start);
    // The last step has no semicolon and runs to the end of the text; start then lies past the end
    // and the loop stops. Empty text gives no steps at all.
    if (end == std::string::npos) end = steps.size();
    const std::string step = steps.substr(start, end - start);
    start = end + 1;
    const std::string kind = step.substr(0, step.find(':'));
    const std::string arg = step.substr(step.find(':') + 1);
    if (kind == "dir") {
      ASSERT_EQ(mkdir(temp.File(arg).c_str(), 0755), 0);
    }
    if (kind == "file") test_support::WriteFileText(temp.File(arg), "x");
    if (kind == "link") {
      const std::string name = arg.substr(0, arg.find('='));
      // The target is stored as written, without the temporary directory in front, so a relative
      // one counts from the place of the link.
      ASSERT_EQ(symlink(arg.substr(arg.find('=') + 1).c_str(), temp.File(name).c_str()), 0);
    }
  }
}

class CreateDirRecursiveTest : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateDirRecursiveTest, Creates) {
  test_support::TempDir temp;
  Prepare(temp, GetParam().prepare);
  DirPtr dir = OpenPath(temp.File(GetParam().target));
  const Common::Error e = CreateDirRecursive(*dir, nullptr);
  EXPECT_EQ(e.Code(), GetParam().code) << Common::ConvertToUtf8(e.GetText());
  // The error comes back as the return value and must not stay behind on the directory object,
  // where it would affect later calls.
  EXPECT_FALSE(dir->Failed());
  if (GetParam().code == 0) {
    EXPECT_TRUE(std::filesystem::is_directory(temp.File(GetParam().target)));
  }
}

// A link to a directory is as good as a directory, both as the target and on the way to it. A file
// in either place gives 0x4000A, also when it is reached through a link.
const CreateCase kCreateCases[] = {
    {"existing_directory", "dir:a", "a", 0},
    {"only_first_exists", "dir:a", "a/b/c", 0},
    {"nothing_exists", "", "x/y/z", 0},
    {"link_to_directory", "dir:real;link:alias=real", "alias", 0},
    {"below_link_to_directory", "dir:real;link:alias=real", "alias/new/deeper", 0},
    {"existing_file", "file:f", "f", 0x4000A},
    {"link_to_file", "file:f;link:alias=f", "alias", 0x4000A},
    {"below_a_file", "file:f", "f/sub/deeper", 0x4000A},
};

// These names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Trees, CreateDirRecursiveTest, ::testing::ValuesIn(kCreateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Eight threads create the same six levels, each through its own directory object. A thread can
// find a level missing and then lose the race to make it; that has to count as success, since the
// directory is there.
TEST(CreateDirRecursiveRaceTest, EveryRacingCreatorSucceeds) {
  test_support::TempDir temp;
  const std::string target = temp.File("a/b/c/d/e/f");
  std::vector<Common::Error> results(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // The index is captured by value because the loop goes on changing it. Each thread writes its
    // own element of a vector that is already at full size, so no lock is needed, and the results
    // are read after the joins.
    threads.emplace_back([&, i] {
      DirPtr dir = OpenPath(target);
      results[i] = CreateDirRecursive(*dir, nullptr);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const Common::Error& e : results)
    EXPECT_FALSE(e.Failed()) << Common::ConvertToUtf8(e.GetText());
  EXPECT_TRUE(IsDir(target));
}

// Sets or clears one flag and keeps the others, which is why the current flags are read first. If
// that read fails, nothing is written. False means that the file system or the rights of the
// process do not allow it. Opening for reading is enough, and still works on an immutable file, so
// the flag can be cleared again.
bool SetImmutable(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return ok;
}

class RemoveDirRecursiveTest : public ::testing::Test {
 protected:
  // top/{f1, sub/{f2, deeper/f3}, link -> ../outside, filelink -> ../outside/kept}
  void SetUp() override {
    // Targets count from the link's own directory, so the link in top/sub needs two steps up where
    // the one in top needs one.
    Prepare(temp_,
            "dir:outside;file:outside/kept;dir:top;file:top/f1;dir:top/sub;file:top/sub/f2;"
            "dir:top/sub/deeper;file:top/sub/deeper/f3;link:top/link=../outside;"
            "link:top/sub/filelink=../../outside/kept;dir:top/sub/empty");
  }
  test_support::TempDir temp_;
};

TEST_F(RemoveDirRecursiveTest, RemovesTheTreeButNotWhatLinksPointTo) {
  DirPtr top = OpenPath(temp_.File("top"));
  const Common::Error e = RemoveDirRecursive(*top, false);
  EXPECT_FALSE(e.Failed()) << Common::ConvertToUtf8(e.GetText());
  EXPECT_FALSE(Exists(temp_.File("top")));
  EXPECT_TRUE(IsDir(temp_.File("outside")));
  // Prepare wrote "x" here, so the file behind the links has kept its content as well as its name.
  EXPECT_EQ(test_support::ReadFileText(temp_.File("outside/kept")), "x");
}

TEST_F(RemoveDirRecursiveTest, KeepTopLeavesItEmpty) {
  DirPtr top = OpenPath(temp_.File("top"));
  EXPECT_FALSE(RemoveDirRecursive(*top, true).Failed());
  EXPECT_TRUE(IsDir(temp_.File("top")));
  EXPECT_TRUE(std::filesystem::is_empty(temp_.File("top")));
  EXPECT_TRUE(Exists(temp_.File("outside/kept")));
}

// Following the link would empty or remove outside; what has to go is the entry top/link alone.
TEST_F(RemoveDirRecursiveTest, ALinkGivenAsTopIsRemovedNotFollowed) {
  DirPtr link = OpenPath(temp_.File("top/link"));
  EXPECT_FALSE(RemoveDirRecursive(*link, false).Failed());
  EXPECT_FALSE(Exists(temp_.File("top/link")));
  EXPECT_TRUE(Exists(temp_.File("outside/kept")));
}

// An entry that cannot be removed (immutable, so also for root) does not stop the rest.
TEST_F(RemoveDirRecursiveTest, GoesOnAfterAFailureAndReportsTheFirst) {
  const std::string stuck = temp_.File("top/sub/deeper/f3");
  if (!SetImmutable(stuck, true)) GTEST_SKIP() << "the file system has no immutable flag";
  DirPtr top = OpenPath(temp_.File("top"));
  const Common::Error e = RemoveDirRecursive(*top, false);
  // The flag has to be cleared before the test ends, or the temporary directory could not be
  // removed.
  SetImmutable(stuck, false);
  // The directories deeper, sub and top cannot be removed either while f3 is in them, but the
  // error must name f3, where the trouble began.
  EXPECT_EQ(e.Code(), 0x40014u);
  EXPECT_STREQ(e.FindNarrow("path"), stuck.c_str());
  EXPECT_FALSE(Exists(temp_.File("top/f1")));
  EXPECT_FALSE(Exists(temp_.File("top/sub/f2")));
  EXPECT_FALSE(Exists(temp_.File("top/sub/empty")));
  EXPECT_TRUE(Exists(stuck));
}

TEST(RemoveDirRecursiveMissingTest, MissingTopIsAnError) {
  test_support::TempDir temp;
  DirPtr top = OpenPath(temp.File("missing"));
  EXPECT_EQ(RemoveDirRecursive(*top, false).Code(), 0x40011u);
}

// A source that hands out at most `chunk` bytes per read, as pipes and members do.
class ShortReadFile : public i_file {
 public:
  ShortReadFile(std::string data, std::size_t chunk) : data_(std::move(data)), chunk_(chunk) {}
  void Read(void* buffer, std::uint64_t size, std::uint64_t& done) override {
    // The smallest of request, chunk and remaining bytes. For "abc" with chunk 10 and a request of
    // 16 that is 3, then 0, which marks the end. The position cannot pass the end of the data, so
    // the subtraction does not wrap.
    done = std::min<std::uint64_t>({size, chunk_, data_.size() - at_});
    std::memcpy(buffer, data_.data() + at_, done);
    at_ += done;
    ++reads;
  }
  // Counts every call, including the last one that returns no bytes.
  int reads = 0;

 private:
  std::string data_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

// One copy: size bytes of data, at most chunk bytes given per read, and block as the size the copy
// works with.
struct CopyCase {
  const char* name;
  std::size_t size;
  std::size_t chunk;
  std::size_t block;
  int reads;  // expected read calls
};

class CopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyTest, CopiesEverythingUntilAnEmptyRead) {
  std::string data(GetParam().size, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ShortReadFile source(data, GetParam().chunk);
  auto sink = Common::MemoryFile::Create();
  std::uint64_t copied = 0;
  EXPECT_FALSE(SimpleCopyFile(&source, sink.get(), copied, GetParam().block).Failed());
  EXPECT_EQ(copied, data.size());
  EXPECT_EQ(source.reads, GetParam().reads);
  const auto* bytes = reinterpret_cast<const char*>(sink->GetData());
  // The sink's data pointer is null when nothing was written, and a string must not be built from
  // it.
  EXPECT_EQ(bytes ? std::string(bytes, sink->Size()) : "", data);
}

// The expected reads are the size divided by the smaller of chunk and block, plus the empty read
// that ends the copy: 128 / 64 + 1 = 3 and 1000 / 10 + 1 = 101. A read shorter than the block is
// therefore not taken as the end.
const CopyCase kCopyCases[] = {
    {"empty", 0, 100, 64, 1},
    {"two_blocks", 128, 1000, 64, 3},
    {"short_reads", 1000, 10, 64, 101},
};

INSTANTIATE_TEST_SUITE_P(Sources, CopyTest, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CopyErrorTest, NullEndsAndFailingDestination) {
  ShortReadFile source("abc", 10);
  // Starts at 5 to show that the count is reset even when the copy fails at once.
  std::uint64_t copied = 5;
  EXPECT_EQ(SimpleCopyFile(nullptr, nullptr, copied, 16).Code(), 0x40001u);
  EXPECT_EQ(copied, 0u);
  // The same source is used again below, so a missing destination must be noticed before anything
  // is read. Otherwise no bytes would be left to exceed the limit of 2.
  EXPECT_EQ(CopyFileData(&source, nullptr, 16).Code(), 0x40003u);
  auto full = Common::MemoryFileTesting::CreateWithLimit(2);
  EXPECT_EQ(CopyFileData(&source, full.get(), 16).Code(), 0x40003u);
  EXPECT_FALSE(full->Failed());  // the error was taken
}

// Writes the high half of each byte first, so 0xd4 becomes "d4". Taking the array by reference
// keeps its length of 16 in the type.
std::string Hex(const std::uint8_t (&digest)[16]) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : digest) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

TEST(CalcMD5FileTest, DigestsOfFilesAndShortReadSources) {
  struct Case {
    std::string data;
    std::size_t chunk;
    const char* md5;
  } const cases[] = {
      {"", 100, "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", 5, "9e107d9d372bb6826bd81d3542a419d6"},
  };
  for (const Case& c : cases) {
    ShortReadFile source(c.data, c.chunk);
    std::uint8_t digest[16] = {};
    // With blocks of 16 bytes the 43-byte sentence cannot be read in one call, so the digest has
    // to be carried on from read to read.
    EXPECT_FALSE(CalcMD5File(&source, digest, 16).Failed());
    EXPECT_EQ(Hex(digest), c.md5) << c.data;
  }
  std::uint8_t digest[16];
  EXPECT_EQ(CalcMD5File(nullptr, digest, 16).Code(), 0x40001u);

  test_support::TempDir temp;
  // 300000 bytes are two full blocks of 131072 and a rest of 37856, so a real file is digested
  // over several reads with a partial one at the end.
  test_support::WriteFileText(temp.File("f"), std::string(300000, 'a'));
  DirPtr dir = OpenPath(temp.path());
  std::unique_ptr<ri_file> f(dir->OpenI(u"f", false));
  ASSERT_TRUE(f);
  EXPECT_FALSE(CalcMD5File(f.get(), digest, 128 * 1024).Failed());
  EXPECT_EQ(Hex(digest), "92712d77c46f3ee77d7ac6caba4fe2ba");  // md5 of 300000 'a'
}

TEST(DirRequestTest, PosixDirectoriesDoNotKeepValues) {
  test_support::TempDir temp;
  DirPtr dir = OpenPath(temp.path());
  std::uint32_t value = 7;
  // Requests for stored values are answered with 0x4000E, and again the error is returned and not
  // kept on the directory. GetFileFlags is different: it gets as far as looking for the name and
  // reports that it is missing.
  EXPECT_EQ(SetDirValue(*dir, 1).Code(), 0x4000Eu);
  EXPECT_EQ(SetDirValueByName(*dir, u"x", 1).Code(), 0x4000Eu);
  EXPECT_EQ(GetDirValueByName(*dir, u"x", value).Code(), 0x4000Eu);
  EXPECT_FALSE(dir->Failed());
  std::uint32_t flags = 0;
  EXPECT_EQ(GetFileFlags(*dir, u"missing", flags).Code(), 0x40011u);
}

}  // namespace
