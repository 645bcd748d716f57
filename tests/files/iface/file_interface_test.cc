// The header-level behaviour of the file interfaces: the stored error, the whole-record
// helpers, the seek-based size and the "not supported" defaults; the file-layer codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/iface/dir.h"
#include "files/iface/file.h"
#include "files/iface/file_errors.h"

namespace {

// A bounded in-memory file: writes stop at `capacity`, as a full device would.
class BoundedFile : public rio_file {
 public:
  // The default capacity of 1 << 20, 1048576 bytes, is far above what the tests write, so only a
  // test that passes its own capacity meets the limit. The initial data is not checked against it.
  explicit BoundedFile(std::string data, std::size_t capacity = 1 << 20)
      : data_(std::move(data)), capacity_(capacity) {}

  // A short count is the only sign of the end: with 10 bytes held and the position at 4, a request
  // for 16 copies min(16, 6) = 6. No error is stored here; that is left to ReadExact.
  void Read(void* buffer, std::uint64_t size, std::uint64_t& done) override {
    done = 0;
    // The position test must come before the subtraction below, which is unsigned and would wrap
    // to a huge count for a position past the end.
    if (Failed() || pos_ >= data_.size()) return;
    done = std::min<std::uint64_t>(size, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, done);
    pos_ += done;
  }
  // With a capacity of 5, "abc" moves the position to 3 and "defg" then gets min(4, 2) = 2 bytes.
  // As in Read, no error is stored for the short count.
  void Write(const void* buffer, std::uint64_t size, std::uint64_t& done) override {
    done = 0;
    if (Failed() || pos_ >= capacity_) return;
    done = std::min<std::uint64_t>(size, capacity_ - pos_);
    // The string grows only when the write passes its end, so overwriting in the middle keeps the
    // tail. After a seek past the end, resize fills the gap with zero bytes.
    if (data_.size() < pos_ + done) data_.resize(pos_ + done);
    std::memcpy(data_.data() + pos_, buffer, done);
    pos_ += done;
  }
  // None of the three seeks checks a range or the stored error, so a failed file can still be
  // positioned.
  std::uint64_t Seek(std::uint64_t offset) override { return pos_ = offset; }
  // A negative delta is converted to unsigned and added modulo 2^64, which moves back correctly as
  // long as the result is not below zero.
  std::uint64_t SeekCur(std::int64_t delta) override { return pos_ += delta; }
  std::uint64_t SeekEnd(std::int64_t delta) override { return pos_ = data_.size() + delta; }
  // The position stays where it was, even if it now lies past the end; Read then reports 0 bytes.
  // A longer length extends the data with zero bytes, without regard to the capacity.
  void Truncate(std::uint64_t length) override { data_.resize(length); }

  // Public so that a test can check the position directly, without going through the seek calls it
  // is testing.
  std::uint64_t pos_ = 0;

 private:
  std::string data_;
  std::size_t capacity_;
};

// The value lets a test tell that a clone came from this identifier; can_clone set to false makes
// Clone return null, which stands for running out of memory.
class CountedIdentifier : public file_identifier {
 public:
  explicit CountedIdentifier(int value, bool can_clone = true)
      : value_(value), can_clone_(can_clone) {}
  file_identifier* Clone() const override {
    return can_clone_ ? new CountedIdentifier(value_) : nullptr;
  }
  int value_;
  bool can_clone_;
};

// A directory kind without links: only OpenDir(".") does anything.
class PlainDir : public si_dir {
 public:
  // False makes OpenDir fail even for ".", which gives ResolveSymLinks a directory it cannot open.
  explicit PlainDir(bool can_open = true) : can_open_(can_open) {}
  si_file* OpenI(const char16_t*, bool) override { return nullptr; }
  si_file* OpenI(iterator*, bool) override { return nullptr; }
  si_file* OpenI(const file_identifier*, bool) override { return nullptr; }
  // Each success returns a new object that the caller must delete. Any other name, or a directory
  // that may not open, stores kOpen and returns null.
  si_dir* OpenDir(const char16_t* name) override {
    if (can_open_ && std::u16string(name) == u".") return new PlainDir;
    SetLastError(MakeFileError(FileError::kOpen, MV_ERROR_SITE("OpenDir")));
    return nullptr;
  }
  si_dir* OpenDir(iterator*) override { return nullptr; }
  si_dir* OpenDir(const file_identifier*) override { return nullptr; }
  si_dir* OpenParentDir(const char16_t**) override { return nullptr; }
  iterator* GetIterator() override { return nullptr; }
  iterator* GetIterator(const char16_t*) override { return nullptr; }
  iterator* GetIterator(const file_identifier*) override { return nullptr; }
  iterator* GetSelfIterator() override { return nullptr; }
  int CompareLocation(i_dir*) override { return 2; }
  int CompareIdentifiers(const file_identifier*, const file_identifier*) override { return 0; }

 private:
  bool can_open_;
};

TEST(FileObjectTest, TakeLastErrorReturnsTheErrorAndLeavesSuccess) {
  BoundedFile file("abc");
  file.SetLastError(MakeFileError(FileError::kRead, MV_ERROR_SITE("Read")));
  ASSERT_TRUE(file.Failed());

  // A failed file refuses reads until the error is taken.
  char buf[3];
  // Starts at a value Read could not return here, so the 0 below shows that a refused read still
  // sets the count.
  std::uint64_t done = 99;
  file.Read(buf, sizeof buf, done);
  EXPECT_EQ(done, 0u);

  Common::Error taken = file.TakeLastError();
  EXPECT_EQ(taken.Code(), FileError::kRead);
  EXPECT_FALSE(file.Failed());
  // The refused read did not move the position, so all 3 bytes are still there.
  file.Read(buf, sizeof buf, done);
  EXPECT_EQ(done, 3u);
}

// The error is set through one base and read through two others. If each base held its own copy,
// the other two would still report success.
TEST(FileObjectTest, OneStoredErrorIsSharedByEveryView) {
  BoundedFile file("abc");
  o_file& out = file;
  out.SetLastError(MakeFileError(FileError::kWrite, MV_ERROR_SITE("Write")));
  i_file& in = file;
  sized_file& sized = file;
  EXPECT_EQ(in.LastError().Code(), FileError::kWrite);
  EXPECT_EQ(sized.LastError().Code(), FileError::kWrite);
}

TEST(FileObjectTest, ReadExactStoresEndOfFileForAShortRead) {
  BoundedFile file("0123456789");
  char buf[16];
  EXPECT_EQ(ReadExact(file, buf, 4), 4u);
  EXPECT_FALSE(file.Failed());
  // Only 6 of the 10 bytes are left. The count is returned along with the stored error, so a
  // caller can still use what did arrive.
  EXPECT_EQ(ReadExact(file, buf, 16), 6u);
  EXPECT_EQ(file.LastError().Code(), FileError::kEndOfFile);
}

TEST(FileObjectTest, WriteExactStoresDiskFullForAShortWrite) {
  BoundedFile file("", 5);
  EXPECT_EQ(WriteExact(file, "abc", 3), 3u);
  EXPECT_FALSE(file.Failed());
  EXPECT_EQ(WriteExact(file, "defg", 4), 2u);
  EXPECT_EQ(file.LastError().Code(), FileError::kDiskFull);
  EXPECT_EQ(file.LastError().Message(), FileErrorText(FileError::kDiskFull));
}

// The failed file makes Write report 0 bytes, which is also a short write. WriteExact must not
// replace the first cause, kWrite, with kDiskFull.
TEST(FileObjectTest, WriteExactKeepsTheFilesOwnError) {
  BoundedFile file("");
  file.SetLastError(MakeFileError(FileError::kWrite, MV_ERROR_SITE("Write")));
  EXPECT_EQ(WriteExact(file, "abc", 3), 0u);
  EXPECT_EQ(file.LastError().Code(), FileError::kWrite);
}

TEST(FileObjectTest, SizeLeavesThePositionWhereItWas) {
  BoundedFile file("0123456789");
  // Position 4 is neither the start nor the end, so a Size that left the file at 0 or at 10 would
  // be noticed.
  file.Seek(4);
  EXPECT_EQ(file.Size(), 10u);
  EXPECT_EQ(file.pos_, 4u);
  file.Rewind();
  EXPECT_EQ(file.pos_, 0u);
}

TEST(FileObjectTest, UnsupportedOperationsStoreNotSupported) {
  struct Case {
    const char* name;
    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    void (*call)(BoundedFile&);
  };
  const Case cases[] = {
      {"LockShared", [](BoundedFile& f) { f.LockShared(0, 10, false); }},
      {"LockExclusive", [](BoundedFile& f) { f.LockExclusive(0, 10, true); }},
      {"Unlock", [](BoundedFile& f) { f.Unlock(0, 10); }},
      {"IOCTL",
       [](BoundedFile& f) {
         std::uint32_t code = FourCC("ABCD");
         f.IOCTL(&code);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new file for each case, so that an error stored by one call cannot pass for the result of
    // the next.
    BoundedFile file("x");
    c.call(file);
    EXPECT_EQ(file.LastError().Code(), FileError::kNotSupported);
    // The case name is also the function name expected in the error, so it must match the method's
    // spelling exactly.
    EXPECT_STREQ(file.LastError().Function(), c.name);
  }
}

// For "SFTM" the letters are 0x53, 0x46, 0x54 and 0x4D; with the first in the lowest byte they
// give 0x4D544653. On a little-endian machine the bytes in memory then read in letter order.
TEST(FileObjectTest, FourCcPacksTheFirstLetterIntoTheLowestByte) {
  EXPECT_EQ(FourCC("SFTM"), 0x4D544653u);
  EXPECT_EQ(FourCC("GSEC"), 0x43455347u);
  EXPECT_EQ(FourCC("STME"), 0x454D5453u);
}

TEST(DirInterfaceTest, DefaultsOfTheOptionalOperations) {
  PlainDir dir;
  // The non-zero start values show that the default really clears its outputs. Each check then
  // takes the error, so the next one cannot pass on an error left from before.
  std::uint64_t total = 1, free = 1, available = 1;
  dir.GetDriveSize(total, free, available);
  EXPECT_EQ(total + free + available, 0u);
  EXPECT_EQ(dir.TakeLastError().Code(), FileError::kNotSupported);

  char16_t label[4] = {u'x', u'y', 0, 0};
  dir.GetVolumeLabel(label, 4);
  EXPECT_EQ(label[0], 0);
  EXPECT_EQ(dir.TakeLastError().Code(), FileError::kNotSupported);

  EXPECT_EQ(dir.OpenSpecialDir(SpecialDir::kTmp), nullptr);
  EXPECT_EQ(dir.TakeLastError().Code(), FileError::kNotSupported);

  // Unlike the calls above, Duplicate returns null without storing an error, so a caller cannot
  // rely on Failed() to notice it.
  EXPECT_EQ(dir.Duplicate(), nullptr);
  EXPECT_FALSE(dir.Failed());
  EXPECT_EQ(dir.GetCapabilities(), 0x89u);
  EXPECT_EQ(dir.GetSeparator(), u'\\');
  EXPECT_TRUE(dir.IsSeparator(u'/'));
  EXPECT_TRUE(dir.IsSeparator(u'\\'));
  EXPECT_FALSE(dir.IsCaseSensitive());
  EXPECT_EQ(dir.GetDirPath(), nullptr);
}

TEST(DirInterfaceTest, ResolveSymLinksOfAKindWithoutLinksResolvesNothing) {
  PlainDir dir;
  CountedIdentifier id(7);
  // The first result comes from OpenDir(".") and the second from Clone, and the caller owns both.
  auto [resolved, clone] = dir.ResolveSymLinks(&id);
  // The owners are set up before the assertions, because a failing ASSERT leaves the function at
  // once and would leak both objects.
  std::unique_ptr<i_dir> resolved_owner(resolved);
  std::unique_ptr<file_identifier> clone_owner(clone);
  ASSERT_NE(resolved, nullptr);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(static_cast<CountedIdentifier*>(clone)->value_, 7);

  // A null identifier still yields an opened directory; the null second result just mirrors the
  // input.
  auto [no_dir, no_id] = dir.ResolveSymLinks(nullptr);
  std::unique_ptr<i_dir> no_dir_owner(no_dir);
  EXPECT_NE(no_dir, nullptr);
  EXPECT_EQ(no_id, nullptr);
}

// Fails the two steps in turn: first opening the directory, whose own kOpen error is kept, then
// cloning, which gives kNoMemory. In the second case OpenDir(".") succeeds, yet both results are
// null, so a caller does not get half a pair.
TEST(DirInterfaceTest, ResolveSymLinksFailures) {
  PlainDir cannot_open(false);
  CountedIdentifier id(1);
  auto r1 = cannot_open.ResolveSymLinks(&id);
  EXPECT_EQ(r1.first, nullptr);
  EXPECT_EQ(cannot_open.TakeLastError().Code(), FileError::kOpen);

  PlainDir dir;
  CountedIdentifier no_clone(1, false);
  auto r2 = dir.ResolveSymLinks(&no_clone);
  EXPECT_EQ(r2.first, nullptr);
  EXPECT_EQ(r2.second, nullptr);
  EXPECT_EQ(dir.TakeLastError().Code(), FileError::kNoMemory);
}

TEST(FileErrorTest, EveryCodeHasItsCatalogueText) {
  // The codes are written as numbers, not as FileError constants, so that a changed constant or a
  // shifted text shows up here.
  const std::pair<std::uint32_t, std::u16string> rows[] = {
      {0x40001, u"Error occurred while reading the file."},
      {0x40002, u"The end of the file has been reached."},
      {0x40003, u"Error occurred while writing to the file."},
      {0x40004, u"The disk is full."},
      {0x40005, u"Error occurred while searching in the file."},
      {0x40006, u"Not enough memory to complete the operation."},
      {0x40007, u"Error occurred while opening the file."},
      {0x40008, u"Error occurred while deleting the file."},
      {0x40009, u"Error occurred while renaming the file."},
      {0x4000A, u"Error occurred while creating the file."},
      {0x4000B, u"The drive is not ready."},
      {0x4000C, u"The file is read-only."},
      {0x4000D, u"The file is corrupted."},
      {0x4000E, u"The operation is not supported."},
      {0x4000F, u"Canceled."},
      {0x40011, u"The specified file does not exist."},
      {0x40013, u"The file (folder) already exists."},
      {0x40014, u"Access to the file is denied."},
      {0x40015, u"Network disconnected."},
      {0x40017, u"Failed to lock the file."},
      {0x40019, u"Error occurred while backing up."},
      {0x4001A, u"Error occurred while recovering."},
      {0x40023, u"Security error occurred while opening the file for writing."},
      {0x40027, u"The reading end of a pipe is closed."},
  };
  for (const auto& [code, text] : rows) {
    SCOPED_TRACE(code);
    // Must stop the test on null, since building a u16string from a null pointer is undefined.
    ASSERT_NE(FileErrorText(code), nullptr);
    EXPECT_EQ(std::u16string(FileErrorText(code)), text);
  }
  // 0x40010 lies in a gap between listed codes: a number without a text gives null, not a general
  // message.
  EXPECT_EQ(FileErrorText(0x40010u), nullptr);
  EXPECT_EQ(std::u16string(FileErrorText(FileError::AltText::kHardLinksNotSupported)),
            u"Hard links are not supported by the file system.");
  EXPECT_EQ(std::u16string(FileErrorText(FileError::AltText::kSymLinksNotSupported)),
            u"Symbolic links are not supported by the file system.");
}

// No path gives only "$module", one path is named "path", and two are named "path1" and "path2",
// in the order passed.
TEST(FileErrorTest, PathParametersFollowTheNumberOfPaths) {
  const Common::ErrorSite site = MV_ERROR_SITE_IN("core/file/unix/posixsp", "Open");
  Common::Error plain = MakeFileError(FileError::kOpen, site);
  EXPECT_STREQ(plain.Names(), "$module");

  Common::Error one = MakeFileError(FileError::kOpen, site, "/tmp/a");
  EXPECT_STREQ(one.Names(), "path,$module");
  EXPECT_STREQ(one.FindNarrow("path"), "/tmp/a");

  Common::Error two = MakeFileError(FileError::kRename, site, "/tmp/a", "/tmp/b");
  EXPECT_STREQ(two.Names(), "path1,path2,$module");
  EXPECT_STREQ(two.FindNarrow("path1"), "/tmp/a");
  EXPECT_STREQ(two.FindNarrow("path2"), "/tmp/b");
  // With two paths there is no plain "path", so code that looks up only that name gets null for a
  // rename error.
  EXPECT_EQ(two.FindNarrow("path"), nullptr);
  EXPECT_STREQ(two.File(), "core/file/unix/posixsp");
  EXPECT_STREQ(two.Function(), "Open");
  EXPECT_EQ(two.Message(), u"Error occurred while renaming the file.");
}

}  // namespace
