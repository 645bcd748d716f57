/*
 * Checks whole-file reads and writes, stat and existence queries, directory walks and path string
 * helpers, mostly against a real file system. The fixture gives each test a temporary directory;
 * MakeFile and MakeLink fill it, U16 turns paths into the wide strings the functions take, and U8
 * turns results back for comparison. Failures are expected as exceptions, which Thrown hands back
 * so that a test can look at the code, the attributes and the underlying reason. The path helpers
 * at the end work on text alone and need no files.
 */
#include "files/util/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "files/util/os_path.h"
#include "support/temp_dir.h"
#include "support/thrown.h"

namespace fs = std::filesystem;

namespace {

using test_support::Thrown;

// Copies char by char without decoding UTF-8, so it gives the right text for ASCII paths only.
Common::String U16(const std::string& text) { return Common::String(text.begin(), text.end()); }
std::string U8(const Common::String& text) { return std::string(text.begin(), text.end()); }

// A fresh directory for each test, removed afterwards.
class FileIoTest : public testing::Test {
 protected:
  std::string Path(const std::string& relative) const { return dir_.File(relative); }
  void MakeFile(const std::string& relative, const std::string& content = "x") const {
    fs::create_directories(fs::path(Path(relative)).parent_path());
    std::ofstream(Path(relative), std::ios::binary) << content;
  }
  void MakeLink(const std::string& relative, const std::string& target) const {
    ASSERT_EQ(symlink(target.c_str(), Path(relative).c_str()), 0);
  }

  test_support::TempDir dir_;
};

TEST_F(FileIoTest, WrittenBytesReadBack) {
  for (std::size_t size : {std::size_t{1}, std::size_t{100000}}) {
    std::string bytes(size, '\0');
    // The pattern runs through all 256 byte values, since 7 is odd: index 37 gives 259, stored as
    // 3. Zero bytes and bytes above 127 are thus covered too.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
    FileUtils::WriteBinaryFile(U16(Path("f.bin")), bytes.data(), bytes.size());
    FileUtils::BinaryData data = FileUtils::ReadBinaryFile(U16(Path("f.bin")));
    ASSERT_EQ(data.size, size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.Data()), data.size), bytes);
  }
  // The umask can be read only by setting it, so it is set to 0 and put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(Path("f.bin").c_str(), &st), 0);
  // With a umask of 027 the expected mode is 0640, with 022 it stays 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
}

TEST_F(FileIoTest, EmptyWriteTruncatesAndEmptyReadHasNoBytes) {
  MakeFile("f.bin", "old content");
  FileUtils::BinaryData nothing;
  FileUtils::WriteBinaryFileData(U16(Path("f.bin")), nothing);
  EXPECT_EQ(fs::file_size(Path("f.bin")), 0u);
  FileUtils::BinaryData data = FileUtils::ReadBinaryFile(U16(Path("f.bin")));
  EXPECT_EQ(data.size, 0u);
  // An empty file gives a null pointer, so callers must go by the size before they touch the data.
  EXPECT_EQ(data.Data(), nullptr);
}

TEST_F(FileIoTest, WriteIntoAMissingDirectoryFailsToCreate) {
  const Common::String path = U16(Path("missing/f.bin"));
  Common::Error error = Thrown([&] { FileUtils::WriteBinaryFile(path, "x", 1); });
  EXPECT_EQ(error.Code(), FileUtils::kCannotCreateFile);
  EXPECT_EQ(Common::String(error.FindWide("path")), path);
  EXPECT_STREQ(error.Names(), "path,$module");
  // The reason carries the lower-level failure that the file error wraps.
  EXPECT_TRUE(error.Reason().Failed());
  EXPECT_EQ(error.Message(), u"Cannot create file.");
}

TEST_F(FileIoTest, ReadOfAMissingFileNamesTheFullPath) {
  Common::Error error = Thrown([&] { FileUtils::ReadBinaryFile(U16(Path("none"))); });
  EXPECT_EQ(error.Code(), FileUtils::kCannotOpenFile);
  EXPECT_EQ(U8(error.FindWide("path")), Path("none"));
  EXPECT_EQ(error.Reason().Code(), 0x40011u);
}

TEST_F(FileIoTest, FilesAbove2GiBAreRefusedBeforeAnythingIsRead) {
  MakeFile("big", "");
  // This is exactly 2 GiB, one more than the largest signed 32-bit value, so the boundary itself
  // is already refused.
  fs::resize_file(Path("big"), 0x80000000ull);  // sparse: no disk space used
  Common::Error error = Thrown([&] { FileUtils::ReadBinaryFile(U16(Path("big"))); });
  EXPECT_EQ(error.Code(), FileUtils::kFileTooLarge);
  // Refusing a size is the function's own decision; no lower-level call failed, so there is no
  // reason to report.
  EXPECT_FALSE(error.Reason().Failed());
}

TEST_F(FileIoTest, StatFileSplitsDirectoryAndName) {
  MakeFile("d/f.txt");
  FileUtils::FileEntry entry = FileUtils::StatFile(U16(Path("d/f.txt")));
  // The directory keeps its trailing slash, so directory plus name gives fullPath without adding a
  // separator.
  EXPECT_EQ(U8(entry.directory), Path("d/"));
  EXPECT_EQ(U8(entry.name), "f.txt");
  EXPECT_EQ(U8(entry.fullPath), Path("d/f.txt"));
  EXPECT_EQ(Thrown([&] { FileUtils::StatFile(U16(Path("d/none"))); }).Code(),
            FileUtils::kCannotStatFile);
}

TEST_F(FileIoTest, StatFileOfABareNameUsesTheWorkingDirectory) {
  const std::string cwd = fs::current_path().string();
  // The file has to be in the working directory, outside the fixture's temporary one. The process
  // id keeps test processes running at the same time from using the same name.
  const std::string name = "mv_stat_" + std::to_string(getpid());
  std::ofstream(cwd + "/" + name) << "x";
  FileUtils::FileEntry entry = FileUtils::StatFile(U16(name));
  fs::remove(cwd + "/" + name);
  EXPECT_EQ(U8(entry.directory), cwd + "/");
  EXPECT_EQ(U8(entry.fullPath), cwd + "/" + name);
}

// A path below the temporary directory, with the answers expected from FileExist and
// DirectoryExist.
struct ExistCase {
  const char* path;
  bool file;
  bool directory;
};

class FileIoExist : public FileIoTest, public testing::WithParamInterface<ExistCase> {};

TEST_P(FileIoExist, AnswersByKind) {
  MakeFile("dir/file");
  // Link targets count from the directory that holds the link, so this one leads back to dir
  // itself.
  MakeLink("dir/to_dir", "../dir");
  MakeLink("dir/to_file", "file");
  MakeLink("dir/dangling", "nowhere");
  const Common::String path = U16(Path(GetParam().path));
  EXPECT_EQ(FileUtils::FileExist(path), GetParam().file);
  EXPECT_EQ(FileUtils::DirectoryExist(path), GetParam().directory);
}

// FileExist is true for whatever has an entry under that name, directories and dangling links
// included. DirectoryExist looks through links, so to_dir counts as a directory.
INSTANTIATE_TEST_SUITE_P(
    Entries, FileIoExist,
    testing::Values(ExistCase{"dir/file", true, false}, ExistCase{"dir", true, true},
                    ExistCase{"dir/none", false, false}, ExistCase{"none/file", false, false},
                    ExistCase{"dir/to_dir", true, true}, ExistCase{"dir/to_file", true, false},
                    ExistCase{"dir/dangling", true, false}));

using Found = std::multiset<std::pair<std::string, std::string>>;

// Collects name and full path of each reported file. The callback returns false to go on, and a
// walk that was not stopped returns false as well. A multiset keeps a file that is reported twice,
// and makes the order of the entries irrelevant.
Found Walk(const std::string& dir, bool recursive, bool followLinks) {
  Found found;
  EXPECT_FALSE(FileUtils::EnumerateFilesInDirectory(
      U16(dir),
      [&](const Common::String& name, const Common::String& full) {
        found.emplace(U8(name), U8(full));
        return false;
      },
      recursive, followLinks));
  return found;
}

TEST_F(FileIoTest, EnumerateListsFilesAndEntersDirectoriesOnlyWhenRecursive) {
  MakeFile("w/a");
  MakeFile("w/b");
  MakeFile("w/sub/c");
  MakeFile("elsewhere/d");
  MakeLink("w/linked_dir", "../elsewhere");
  const std::string w = Path("w/");
  EXPECT_EQ(Walk(Path("w"), false, true), (Found{{"a", w + "a"}, {"b", w + "b"}}));
  // Recursion enters sub but not linked_dir, although links are followed here: elsewhere/d must
  // not show up.
  EXPECT_EQ(Walk(Path("w"), true, true),
            (Found{{"a", w + "a"}, {"b", w + "b"}, {"c", w + "sub/c"}}));
}

TEST_F(FileIoTest, EnumerateStopsWhenTheCallbackSaysSo) {
  MakeFile("w/a");
  MakeFile("w/b");
  int calls = 0;
  // The callback returns true on its first call, which ends the walk and becomes its result. Two
  // files are needed, or a walk that ignored the answer would also make one call.
  EXPECT_TRUE(FileUtils::EnumerateFilesInDirectory(
      U16(Path("w")), [&](const Common::String&, const Common::String&) { return ++calls > 0; },
      false, false));
  EXPECT_EQ(calls, 1);
}

// A certificate directory as Debian lays it out: hash links point (relatively)
// at links that point at the real files elsewhere. The walk runs from a working
// directory that is not the certificate directory.
TEST_F(FileIoTest, EnumerateFollowsRelativeLinksFromTheLinksOwnDirectory) {
  MakeFile("share/ca/Real_CA.crt", "PEM");
  MakeFile("share/ca/Other.crt", "PEM");
  fs::create_directories(Path("certs"));
  MakeLink("certs/Real_CA.pem", "../share/ca/Real_CA.crt");
  // Two hops: this link leads to Real_CA.pem, which leads to the real file. Each relative target
  // has to be resolved from the directory of its own link.
  MakeLink("certs/1a2b3c4d.0", "Real_CA.pem");
  MakeLink("certs/5e6f7a8b.0", Path("share/ca/Other.crt"));
  // Links that end nowhere or at a directory are left out of the walk without an error.
  MakeLink("certs/dead.0", "missing.pem");
  MakeLink("certs/dir.0", "../share");
  // If the test ran inside certs, resolving targets against the working directory would give the
  // right result by accident.
  ASSERT_NE(fs::current_path(), fs::path(Path("certs")));
  const std::string ca = Path("share/ca/");
  EXPECT_EQ(Walk(Path("certs"), false, true),
            (Found{{"Real_CA.crt", ca + "Real_CA.crt"},  // through Real_CA.pem
                   {"Real_CA.crt", ca + "Real_CA.crt"},  // through the hash link
                   {"Other.crt", ca + "Other.crt"}}));
  // Every entry in certs is a link, so nothing is left to report when links are not followed.
  EXPECT_EQ(Walk(Path("certs"), false, false), Found{});
}

TEST_F(FileIoTest, EnumerateOfAMissingDirectoryThrows) {
  Common::Error error = Thrown([&] { Walk(Path("none"), false, false); });
  EXPECT_EQ(error.Code(), FileUtils::kCannotEnumerateDirectory);
  EXPECT_EQ(U8(error.FindWide("path")), Path("none"));
  EXPECT_TRUE(error.Reason().Failed());
}

TEST(FileIoError, CodeZeroGivesTheReasonItself) {
  Common::Error reason(0x40011, u"gone", MV_ERROR_SITE("Test"));
  // Code 0 means that no new error is put around the reason; any comparison with Head() then finds
  // the same error. A non-zero code, as below, makes a new error from which Reason() leads back to
  // the old one.
  Common::Error same = FileUtils::MakeFileIoError(MV_ERROR_SITE("Test"), u"/p", 0, u"m", reason);
  EXPECT_EQ(same.Head(), reason.Head());
  Common::Error wrapped =
      FileUtils::MakeFileIoError(MV_ERROR_SITE("Test"), u"/p", 0x25E0012, u"m", reason);
  EXPECT_EQ(wrapped.Code(), 0x25E0012u);
  EXPECT_EQ(wrapped.Reason().Head(), reason.Head());
}

struct PathCase {
  const char16_t* directory;
  const char16_t* name;
  const char16_t* joined;
};

class OsPathJoin : public testing::TestWithParam<PathCase> {};

// An empty directory still gets its separator, so "" and "b" give the absolute path "/b" and not
// the relative "b".
TEST_P(OsPathJoin, AddsOneSeparator) {
  EXPECT_EQ(FileUtils::JoinPath(GetParam().directory, GetParam().name), GetParam().joined);
}

INSTANTIATE_TEST_SUITE_P(Paths, OsPathJoin,
                         testing::Values(PathCase{u"/a", u"b", u"/a/b"},
                                         PathCase{u"/a/", u"b", u"/a/b"},
                                         PathCase{u"", u"b", u"/b"}));

struct ParentCase {
  const char16_t* path;
  const char16_t* parent;
};

class OsPathParent : public testing::TestWithParam<ParentCase> {};

TEST_P(OsPathParent, IsTheTextBeforeTheLastSlash) {
  EXPECT_EQ(FileUtils::GetParentPath(GetParam().path), GetParam().parent);
}

// The cut is made at the last slash, so "a/b/" loses just the slash and "/x" leaves an empty
// string. Text without a slash comes back whole: a loop that climbs by calling this must not wait
// for an empty result.
INSTANTIATE_TEST_SUITE_P(Paths, OsPathParent,
                         testing::Values(ParentCase{u"a/b/c", u"a/b"}, ParentCase{u"a/b/", u"a/b"},
                                         ParentCase{u"/x", u""}, ParentCase{u"abc", u"abc"}));

TEST(OsPath, ConcatAndCopy) {
  EXPECT_EQ(FileUtils::ConcatPath(u"/opt", u"/x"), u"/opt/x");
  // Unlike JoinPath, no separator is put after an empty first part, and a null first part counts
  // as empty.
  EXPECT_EQ(FileUtils::ConcatPath(u"", u"x"), u"x");
  EXPECT_EQ(FileUtils::ConcatPath(nullptr, u"x"), u"x");
  EXPECT_EQ(FileUtils::CopyPathString(u"/a/b"), u"/a/b");
}

}  // namespace
