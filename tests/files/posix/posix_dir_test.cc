// POSIX directories in a temporary directory: path building, entry operations with their
// errors, owners and permissions, control requests, and the special directories.
#include "files/posix/posix_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/text/utf.h"
#include "files/iface/file_errors.h"
#include "files/posix/file_name.h"
#include "files/posix/file_name_testing.h"
#include "support/temp_dir.h"

namespace {

// Runs directory operations on a temporary tree and checks both the error stored in the directory
// object and the effect on disk, which is read with direct system calls. The path tests need no
// such tree, because joining, splitting and comparing work on text alone. Opening a directory does
// not require it to exist, so a missing one shows up at the first real use, on the object that was
// used. Umask, HOME and the current directory belong to the whole process, so tests that change
// them save the old value first. The converter is pinned before any test converts a name.
const bool kUtf8 = (FileNameConversion::SetConverterNameForTesting("UTF-8"), true);

using DirPtr = std::unique_ptr<rio_dir>;

Common::String W(const std::string& s) { return Common::ConvertFromUtf8(s); }
std::string N(const char16_t* s) { return s != nullptr ? Common::ConvertToUtf8(s) : "(null)"; }

// Goes through the current directory, but an absolute path replaces that base, so the result does
// not depend on where the tests run.
DirPtr OpenPath(const std::string& path) {
  DirPtr cwd(OpenCurrentDir());
  return DirPtr(cwd->OpenDir(W(path).c_str()));
}

// Path() is reached through the concrete class, so the argument must really be a posix_dir.
std::string PathOf(rio_dir& dir) { return static_cast<posix_dir&>(dir).Path(); }

// None of these paths has to exist. Climbing stops at the root, so "/a" with "../../../x" gives
// "/x", and an absolute name discards the directory. Empty and "." components vanish, while "..c"
// is an ordinary name.
TEST(PosixDirPathTest, FullPathsAreTextual) {
  ASSERT_TRUE(kUtf8);
  struct Case {
    const char* dir;
    const char16_t* name;
    const char* full;
  } const cases[] = {
      {"/a", u"../../../x", "/x"}, {"/q", u"/x/./y//z", "/x/y/z"}, {"/a/b", u"", "/a/b"},
      {"/", u"..", "/"},           {"/a", u"b/", "/a/b"},          {"/a", u"..c", "/a/..c"},
  };
  for (const Case& c : cases) {
    posix_dir dir(c.dir);
    std::string full;
    ASSERT_TRUE(dir.GetFullPath(c.name, full));
    EXPECT_EQ(full, c.full) << c.dir << " + " << N(c.name);
  }
}

// The call returns the directory before the last slash and moves the caller's pointer to what
// follows it. For "a/b/c" that is "/base/a/b" and "c"; after a trailing slash the rest is empty.
TEST(PosixDirPathTest, OpenParentDirSplitsAtTheLastSlash) {
  posix_dir dir("/base");
  struct Case {
    const char16_t* path;
    const char* parent;
    const char16_t* rest;
  } const cases[] = {{u"a/b/c", "/base/a/b", u"c"}, {u"c", "/base", u"c"}, {u"/etc/", "/etc", u""}};
  for (const Case& c : cases) {
    const char16_t* p = c.path;
    DirPtr parent(dir.OpenParentDir(&p));
    ASSERT_TRUE(parent);
    EXPECT_EQ(PathOf(*parent), c.parent);
    EXPECT_EQ(Common::String(p), c.rest);
  }
  // The text ends in exactly one slash, also for the root. The temporary object lives until the
  // end of the full expression, so N can still copy from the returned pointer.
  EXPECT_EQ(N(posix_dir("/").GetDirPath()), "/");
  EXPECT_EQ(N(posix_dir("/a/b").GetDirPath()), "/a/b/");
}

// The result is 0 for the same place, 1 when the other directory lies below this one, and 2
// otherwise, including when it lies above. "/a" and "/ab" share a text prefix but no component
// boundary, hence 2.
TEST(PosixDirPathTest, CompareLocation) {
  posix_dir a("/a");
  struct Case {
    const char* mine;
    const char* other;
    int result;
  } const cases[] = {{"/a", "/ab", 2},  {"/a", "/a/b", 1}, {"/a", "/a", 0},
                     {"/a/b", "/a", 2}, {"/", "/a", 1},    {"/a", "/b", 2}};
  for (const Case& c : cases) {
    posix_dir mine(c.mine), other(c.other);
    EXPECT_EQ(mine.CompareLocation(&other), c.result) << c.mine << " vs " << c.other;
  }
  EXPECT_EQ(a.CompareLocation(&a), 0);
  EXPECT_EQ(a.CompareLocation(nullptr), 2);
}

TEST(PosixDirPathTest, CurrentDirIsCapturedOnce) {
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  DirPtr first(OpenCurrentDir());
  ASSERT_EQ(chdir("/"), 0);
  DirPtr second(OpenCurrentDir());
  // Goes back before the comparisons, so a failed one cannot leave later tests in the root. The
  // last check relies on no earlier test having left the process in another directory.
  ASSERT_EQ(chdir(before), 0);
  EXPECT_EQ(PathOf(*second), PathOf(*first));
  EXPECT_EQ(PathOf(*first), before);
}

TEST(PosixDirPathTest, SpecialDirectories) {
  posix_dir dir("/");
  const char* saved = std::getenv("HOME");
  // Copies the value, because the setenv and unsetenv calls below may invalidate the pointer from
  // getenv.
  const std::string home = saved != nullptr ? saved : "";
  // The first three ids ignore HOME. 144 and 145 use it, with a trailing slash dropped, and refuse
  // it when it is unset or relative.
  struct Case {
    std::uint32_t id;
    const char* home;  // null: unset
    const char* path;  // null: refused
    std::uint32_t code;
  } const cases[] = {
      {143, "/h", "/var/lib", 0},          {149, "/h", "/tmp", 0},
      {156, "/h", "/var/log", 0},          {144, "/home/u/", "/home/u", 0},
      {145, "/home/v", "/home/v", 0},      {144, nullptr, nullptr, 0x40007},
      {145, "rel/home", nullptr, 0x40007}, {150, "/h", nullptr, 0x4000E},
  };
  for (const Case& c : cases) {
    if (c.home != nullptr) {
      setenv("HOME", c.home, 1);
    } else {
      unsetenv("HOME");
    }
    // One directory object serves all rows, and two neighbouring rows expect the same code, so an
    // error left from the row before could pass for a new one.
    dir.ClearLastError();
    DirPtr special(dir.OpenSpecialDir(c.id));
    if (c.path != nullptr) {
      ASSERT_TRUE(special) << c.id;
      EXPECT_EQ(PathOf(*special), c.path);
    } else {
      EXPECT_FALSE(special) << c.id;
      EXPECT_EQ(dir.LastError().Code(), c.code);
    }
  }
  if (saved != nullptr) setenv("HOME", home.c_str(), 1);
}

class PosixDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kUtf8);
    dir_ = OpenPath(temp_.path());
    ASSERT_TRUE(dir_);
    test_support::WriteFileText(temp_.File("file"), "hello");
  }
  std::string P(const std::string& name) const { return temp_.File(name); }
  // Uses lstat, so a symbolic link counts as existing even when its target does not.
  static bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }
  // Permission bits only, without the file type, and of a link itself rather than its target. A
  // path that cannot be examined gives 0 because the structure starts zeroed.
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
  }

  test_support::TempDir temp_;
  DirPtr dir_;
};

// One row: an operation, the code it stores, and the path parameters of the error.
struct OpCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything and get the
  // directory as their argument.
  void (*run)(rio_dir& dir);
  std::uint32_t code;
  const char* path;   // relative to the temporary directory; null: no "path" parameter
  const char* path2;  // the second path of two-path operations
};

// Each row runs as its own test with a new temporary directory, so an operation that deletes or
// renames cannot affect the next row.
class PosixDirOpTest : public PosixDirTest, public ::testing::WithParamInterface<OpCase> {};

TEST_P(PosixDirOpTest, StoresTheOperationsResult) {
  mkdir(P("full").c_str(), 0755);
  test_support::WriteFileText(P("full/x"), "x");
  GetParam().run(*dir_);
  const Common::Error& e = dir_->LastError();
  EXPECT_EQ(e.Code(), GetParam().code) << N(e.GetText().c_str());
  // Errors about two paths name them "path1" and "path2", and errors about one path use "path".
  const char* p1 = e.FindNarrow(GetParam().path2 ? "path1" : "path");
  if (GetParam().path != nullptr) {
    EXPECT_EQ(p1 != nullptr ? std::string(p1) : "", P(GetParam().path));
  } else {
    EXPECT_EQ(p1, nullptr);
  }
  if (GetParam().path2 != nullptr) {
    const char* p2 = e.FindNarrow("path2");
    EXPECT_EQ(p2 != nullptr ? std::string(p2) : "", P(GetParam().path2));
  }
}

// Names holding a lone surrogate have no UTF-8 form, so they fail with the operation's own code
// and no path parameter. 0x40008 therefore appears both for removing such a name and for removing
// a directory that is not empty.
const OpCase kOps[] = {
    {"remove_missing", [](rio_dir& d) { d.Remove(u"missing"); }, 0x40011, "missing", nullptr},
    {"remove_file", [](rio_dir& d) { d.Remove(u"file"); }, 0, nullptr, nullptr},
    {"create_existing_dir", [](rio_dir& d) { d.CreateDir(u"full", nullptr); }, 0x40013, "full",
     nullptr},
    {"create_dir_in_missing", [](rio_dir& d) { d.CreateDir(u"no/such", nullptr); }, 0x40011,
     "no/such", nullptr},
    {"remove_nonempty_dir", [](rio_dir& d) { d.RemoveDir(u"full"); }, 0x40008, "full", nullptr},
    {"rename_missing", [](rio_dir& d) { d.Rename(u"missing", u"other"); }, 0x40011, "missing",
     "other"},
    {"hard_link_to_missing", [](rio_dir& d) { d.CreateHardLink(u"hl", u"missing"); }, 0x40011, "hl",
     "missing"},
    {"symlink_over_existing", [](rio_dir& d) { d.CreateSymLink(u"file", u"target"); }, 0x40013,
     nullptr, nullptr},
    {"permissions_missing", [](rio_dir& d) { d.SetUnixPermissions(u"missing", 0600); }, 0x40011,
     "missing", nullptr},
    {"owner_missing", [](rio_dir& d) { d.SetUnixOwner(u"missing", getuid(), getgid()); }, 0x40011,
     "missing", nullptr},
    {"device_bad_type", [](rio_dir& d) { d.CreateDeviceNode(u"n", 7, 0644, 0, 0); }, 0x4000A,
     nullptr, nullptr},
    {"create_over_directory", [](rio_dir& d) { delete d.Create(u"full", false, nullptr); }, 0x4000A,
     nullptr, nullptr},
    {"unconvertible_remove", [](rio_dir& d) { d.Remove(u"bad\xD800"); }, 0x40008, nullptr, nullptr},
    {"unconvertible_rename", [](rio_dir& d) { d.Rename(u"file", u"\xD800"); }, 0x40009, nullptr,
     nullptr},
    {"unconvertible_open_dir", [](rio_dir& d) { delete d.OpenDir(u"\xD800"); }, 0x40007, nullptr,
     nullptr},
    {"set_dir_value",
     [](rio_dir& d) {
       // A control request starts with its four-character code, and the value follows in the next
       // word.
       std::uint32_t request[2] = {FourCC("SMUF"), 1};
       d.IOCTL(request);
     },
     0x4000E, nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Ops, PosixDirOpTest, ::testing::ValuesIn(kOps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PosixDirTest, CreateRenameLinkAndRemove) {
  // A mask of 022 clears only write bits of group and others. 0750 has none of them, so the mode
  // must come out unchanged.
  const mode_t mask = umask(022);
  AccessRights rights{0, 0750};
  dir_->CreateDir(u"sub", &rights);
  umask(mask);
  EXPECT_FALSE(dir_->Failed());
  EXPECT_EQ(Mode(P("sub")), 0750u);
  dir_->Rename(u"file", u"sub/moved");
  EXPECT_FALSE(dir_->Failed());
  EXPECT_EQ(test_support::ReadFileText(P("sub/moved")), "hello");
  // The new name comes first and the existing file second. A link count of 2 proves that both
  // names share one file.
  dir_->CreateHardLink(u"hard", u"sub/moved");
  EXPECT_FALSE(dir_->Failed());
  struct stat st {};
  ASSERT_EQ(stat(P("hard").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
  dir_->CreateSymLink(u"soft", u"sub/moved");
  EXPECT_FALSE(dir_->Failed());
  // readlink adds no terminator, so the buffer starts zeroed and its last byte is kept out of the
  // size.
  char target[64] = {};
  ASSERT_GT(readlink(P("soft").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "sub/moved");  // stored as given, not joined
  dir_->CreateDeviceNode(u"fifo", FileType::kFifo, 0600, 0, 0);
  EXPECT_FALSE(dir_->Failed());
  ASSERT_EQ(lstat(P("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // The symbolic link goes first: had its removal followed the link, removing "sub/moved" would
  // fail later. That file must be gone before RemoveDir, which needs an empty directory.
  for (const char16_t* name : {u"soft", u"hard", u"fifo", u"sub/moved"}) {
    dir_->Remove(name);
    EXPECT_FALSE(dir_->Failed()) << N(name);
  }
  dir_->RemoveDir(u"sub");
  EXPECT_FALSE(dir_->Failed());
  EXPECT_FALSE(Exists(P("sub")));
}

TEST_F(PosixDirTest, CreateUsesTheRightsAndTruncates) {
  const mode_t mask = umask(022);
  AccessRights rights{0, 0640};
  std::unique_ptr<rio_file> f(dir_->Create(u"new", false, &rights));
  ASSERT_TRUE(f) << N(dir_->LastError().GetText().c_str());
  EXPECT_EQ(Mode(P("new")), 0640u);
  // The file already holds "hello", so an empty result shows that Create truncated it.
  f.reset(dir_->Create(u"file", false, nullptr));
  ASSERT_TRUE(f);
  f.reset();
  EXPECT_EQ(test_support::ReadFileText(P("file")), "");
  umask(mask);
}

TEST_F(PosixDirTest, PermissionsChangeFilesButNeverThroughALink) {
  ASSERT_EQ(chmod(P("file").c_str(), 0644), 0);
  ASSERT_EQ(symlink("file", P("link").c_str()), 0);
  dir_->SetUnixPermissions(u"file", 0600);
  EXPECT_FALSE(dir_->Failed());
  EXPECT_EQ(Mode(P("file")), 0600u);
  // A link is refused rather than followed, so its target keeps 0600.
  dir_->SetUnixPermissions(u"link", 0777);
  EXPECT_EQ(dir_->LastError().Code(), 0x4000Eu);
  EXPECT_EQ(dir_->LastError().FindNarrow("path"), nullptr);  // plain
  EXPECT_EQ(Mode(P("file")), 0600u);
  AccessRights rights{0, 0640};
  dir_->SetAccessRights(u"file", &rights);
  EXPECT_FALSE(dir_->Failed());
  EXPECT_EQ(Mode(P("file")), 0640u);
}

TEST_F(PosixDirTest, OwnerChangesTheLinkItself) {
  ASSERT_EQ(symlink("file", P("link").c_str()), 0);
  // Setting the owner it already has needs no privilege, so this part runs for ordinary users too.
  dir_->SetUnixOwner(u"link", getuid(), getgid());
  EXPECT_FALSE(dir_->Failed());
  if (geteuid() != 0) GTEST_SKIP() << "changing to another owner needs root";
  dir_->SetUnixOwner(u"link", 4321, 4321);
  EXPECT_FALSE(dir_->Failed());
  struct stat link_st {
  }, file_st{};
  // lstat sees the link and stat sees the file behind it. Only the link may carry the new owner.
  ASSERT_EQ(lstat(P("link").c_str(), &link_st), 0);
  ASSERT_EQ(stat(P("file").c_str(), &file_st), 0);
  EXPECT_EQ(link_st.st_uid, 4321u);
  EXPECT_EQ(file_st.st_uid, getuid());
}

TEST_F(PosixDirTest, TimesOfAnEntry) {
  ASSERT_EQ(symlink("file", P("link").c_str()), 0);
  DirSetTimesRequest request;
  request.name = u"file";
  request.modificationTime = 1500000000123;
  // tv_nsec must lie between 0 and 999999999, so negative times round down: -2500 ms becomes -3 s
  // plus 500000000 ns. Rounding towards zero would leave a negative remainder.
  request.accessTime = -2500;  // before 1970
  dir_->IOCTL(&request);
  EXPECT_FALSE(dir_->Failed()) << N(dir_->LastError().GetText().c_str());
  struct stat st {};
  ASSERT_EQ(stat(P("file").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123000000);
  EXPECT_EQ(st.st_atim.tv_sec, -3);
  EXPECT_EQ(st.st_atim.tv_nsec, 500000000);
  request.name = u"link";
  request.modificationTime = 1000;
  dir_->IOCTL(&request);
  EXPECT_EQ(dir_->LastError().Code(), 0x4000Eu);
  ASSERT_EQ(stat(P("file").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);  // the target is untouched
  request.name = u"missing";
  dir_->IOCTL(&request);
  EXPECT_EQ(dir_->LastError().Code(), 0x40011u);
}

TEST_F(PosixDirTest, DriveSizesFileSystemAndDevice) {
  std::uint64_t total = 0, free = 0, available = 0;
  dir_->GetDriveSize(total, free, available);
  EXPECT_FALSE(dir_->Failed());
  EXPECT_GT(total, 0u);
  EXPECT_LE(available, total);

  DirFileSystemRequest fs;
  dir_->IOCTL(&fs);
  EXPECT_FALSE(dir_->Failed());
  const std::string name = N(fs.name);
  EXPECT_FALSE(name.empty());
  // The name of the file system is reported without lower-case ASCII letters.
  for (char c : name) EXPECT_FALSE(c >= 'a' && c <= 'z') << name;

  // None of the three last components exists. The numbers come from the nearest existing ancestor,
  // here the temporary directory, while the reported path stays that of the missing one.
  DirPtr deep = OpenPath(P("missing/deeper/still"));
  DirDeviceRequest device;
  deep->IOCTL(&device);
  EXPECT_FALSE(deep->Failed());
  struct stat st {};
  ASSERT_EQ(stat(temp_.path().c_str(), &st), 0);
  EXPECT_EQ(device.majorNumber, major(st.st_dev));
  EXPECT_EQ(device.minorNumber, minor(st.st_dev));
  EXPECT_EQ(N(device.path), P("missing/deeper/still") + "/");
}

// The error lands on the object for the missing directory, not on the one that opened it.
TEST_F(PosixDirTest, OpenDirOfAMissingDirectoryFailsOnlyWhenUsed) {
  DirPtr missing(dir_->OpenDir(u"nowhere"));
  ASSERT_TRUE(missing);
  std::unique_ptr<i_dir::iterator> it(missing->GetIterator());
  EXPECT_FALSE(it);
  EXPECT_EQ(missing->LastError().Code(), 0x40011u);
  std::unique_ptr<ri_file> f(missing->OpenI(u"x", false));
  EXPECT_FALSE(f);
  EXPECT_EQ(missing->LastError().Code(), 0x40011u);
}

}  // namespace
