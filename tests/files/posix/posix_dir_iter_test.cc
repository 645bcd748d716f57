// Listings and self iterators of POSIX directories: names, types, sizes, times, owners,
// link targets, identifiers and the end of a listing.
#include "files/posix/posix_dir_iter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

#include "core/text/utf.h"
#include "files/posix/file_name.h"
#include "files/posix/file_name_testing.h"
#include "files/posix/posix_dir.h"
#include "support/temp_dir.h"

namespace {

// Creates entries with plain system calls in a temporary directory and compares what iterators
// over the same directory report. A new iterator already stands on its first entry, so loops check
// Failed() before they call Next(). The end of a listing is an error held by the iterator, while a
// request that yields no iterator or object leaves its error on the directory. An iterator or an
// identifier taken from it can be handed back to the directory to open the entry. The constant's
// initializer pins the converter before main runs, ahead of the tests' first name conversion.
const bool kUtf8 = (FileNameConversion::SetConverterNameForTesting("UTF-8"), true);

using DirPtr = std::unique_ptr<rio_dir>;
using IterPtr = std::unique_ptr<i_dir::iterator>;

// A null name becomes visible text, which keeps it distinct from an empty name and lets a failed
// comparison print it.
std::string N(const char16_t* s) { return s != nullptr ? Common::ConvertToUtf8(s) : "(null)"; }

// Copies of one entry's values, needed because the iterator moves on. Times are milliseconds since
// 1970, and an empty target stands for a null one.
struct Seen {
  std::uint32_t type;
  std::uint64_t size;
  std::string target;
  std::int64_t mtime;
  std::uint32_t owner;
  bool hidden;
};

// The temporary directory is declared first, so it outlives the directory object that refers to
// it.
class PosixIterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kUtf8);
    DirPtr cwd(OpenCurrentDir());
    dir_.reset(cwd->OpenDir(Common::ConvertFromUtf8(temp_.path()).c_str()));
    ASSERT_TRUE(dir_);
  }
  void SetTime(const std::string& name, std::int64_t seconds) {
    // The pair is access time, then modification time. Without AT_SYMLINK_NOFOLLOW the call would
    // fail on the dangling link, whose target does not exist.
    const struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, temp_.File(name).c_str(), t, AT_SYMLINK_NOFOLLOW), 0);
  }
  // Collects a whole listing by name. It returns a value, so it uses EXPECT and an early return
  // where a fatal ASSERT would not compile.
  std::map<std::string, Seen> List() {
    std::map<std::string, Seen> seen;
    IterPtr it(dir_->GetIterator());
    EXPECT_TRUE(it);
    if (!it) return seen;
    for (; !it->Failed(); it->Next()) {
      const char16_t* target = it->GetLinkTarget();
      seen[N(it->GetName())] = {it->GetType(),           it->GetSize(),
                                target ? N(target) : "", it->GetModificationTime(),
                                it->GetOwnerId(),        it->IsHidden()};
    }
    // Failed() also ends the loop on a real error, so the code has to be checked to know that the
    // listing was complete.
    EXPECT_EQ(it->LastError().Code(), 0x40002u);
    return seen;
  }

  test_support::TempDir temp_;
  DirPtr dir_;
};

TEST_F(PosixIterTest, ListingReportsEveryKindOfEntry) {
  test_support::WriteFileText(temp_.File("file"), "12345");
  ASSERT_EQ(mkdir(temp_.File("dir").c_str(), 0755), 0);
  ASSERT_EQ(symlink("file", temp_.File("link").c_str()), 0);
  ASSERT_EQ(symlink("missing/target", temp_.File("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(temp_.File("fifo").c_str(), 0600), 0);
  // A regular name that starts with two dots. Skipping the "." and ".." entries by prefix would
  // lose it.
  test_support::WriteFileText(temp_.File("..x"), "");
  test_support::WriteFileText(temp_.File(".hidden"), "");
  SetTime("file", 1500000000);
  SetTime("dir", -86400);  // a day before 1970
  SetTime("dangling", 1000);

  const auto seen = List();
  const std::map<std::string, std::uint32_t> types = {{"file", 0},     {"dir", 128}, {"link", 5},
                                                      {"dangling", 5}, {"fifo", 3},  {"..x", 0},
                                                      {".hidden", 0}};
  // Equal sizes, together with the lookup of each expected name, show that nothing extra such as
  // "." or ".." was listed.
  ASSERT_EQ(seen.size(), types.size());
  for (const auto& [name, type] : types) {
    ASSERT_EQ(seen.count(name), 1u) << name;
    EXPECT_EQ(seen.at(name).type, type) << name;
    EXPECT_EQ(seen.at(name).owner, getuid()) << name;
    EXPECT_EQ(seen.at(name).hidden, name[0] == '.') << name;
  }
  EXPECT_EQ(seen.at("file").size, 5u);
  EXPECT_EQ(seen.at("file").mtime, 1500000000000);
  // Times are signed: -86400 seconds become -86400000 milliseconds instead of wrapping to a huge
  // value.
  EXPECT_EQ(seen.at("dir").mtime, -86400000);
  EXPECT_EQ(seen.at("dangling").size, std::string("missing/target").size());  // the link's own
  EXPECT_EQ(seen.at("dangling").target, "missing/target");
  EXPECT_EQ(seen.at("dangling").mtime, 1000000);
  EXPECT_EQ(seen.at("link").target, "file");
  EXPECT_EQ(seen.at("file").target, "");
}

// An empty directory still yields an iterator, which holds the end error from the start. Calling
// Next() there keeps that same error.
TEST_F(PosixIterTest, EmptyDirectoryEndsAtOnce) {
  IterPtr it(dir_->GetIterator());
  ASSERT_TRUE(it);
  EXPECT_EQ(it->LastError().Code(), 0x40002u);
  EXPECT_EQ(it->GetName(), nullptr);
  EXPECT_EQ(it->GetSize(), 0u);  // defaults while the error is held
  EXPECT_EQ(it->GetUnixMode(), 0xFFFFFFFFu);
  EXPECT_TRUE(it->IsHidden());
  it->Next();
  EXPECT_EQ(it->LastError().Code(), 0x40002u);
}

TEST_F(PosixIterTest, SelfIteratorsDescribeOneEntry) {
  test_support::WriteFileText(temp_.File("file"), "abc");
  // Sets the mode explicitly, so the umask of the test run has no influence on it.
  ASSERT_EQ(chmod(temp_.File("file").c_str(), 0640), 0);
  IterPtr file(dir_->GetIterator(u"file"));
  ASSERT_TRUE(file);
  EXPECT_EQ(N(file->GetName()), "file");
  EXPECT_EQ(file->GetType(), 0u);
  EXPECT_EQ(file->GetSize(), 3u);
  EXPECT_EQ(file->GetUnixMode(), static_cast<std::uint32_t>(S_IFREG | 0640));
  EXPECT_EQ(file->GetLinkCount(), 1u);
  struct stat st {};
  ASSERT_EQ(stat(temp_.File("file").c_str(), &st), 0);
  EXPECT_EQ(file->GetFileIndex(), st.st_ino);
  // st_blocks counts units of 512 bytes, whatever the block size of the file system.
  EXPECT_EQ(file->GetAllocatedSize(), static_cast<std::uint64_t>(st.st_blocks) * 512);
  // A single-entry iterator cannot advance, and says so with a different code from the one that
  // ends a listing.
  file->Next();
  EXPECT_EQ(file->LastError().Code(), 0x4000Eu);

  IterPtr self(dir_->GetSelfIterator());
  ASSERT_TRUE(self);
  EXPECT_EQ(self->GetType(), 128u);
  EXPECT_EQ(N(self->GetName()), temp_.path().substr(temp_.path().rfind('/') + 1));

  IterPtr missing(dir_->GetIterator(u"missing"));
  EXPECT_FALSE(missing);
  EXPECT_EQ(dir_->LastError().Code(), 0x40011u);

  // The root has no last path component to use as its name, so the slash itself is reported.
  DirPtr root(dir_->OpenDir(u"/"));
  IterPtr root_self(root->GetSelfIterator());
  ASSERT_TRUE(root_self);
  EXPECT_EQ(N(root_self->GetName()), "/");
}

TEST_F(PosixIterTest, IdentifiersCarryTheRecordsBytes) {
  test_support::WriteFileText(temp_.File("f\xE9o"), "latin-1 name");  // not UTF-8
  test_support::WriteFileText(temp_.File("other"), "");
  IterPtr it(dir_->GetIterator());
  ASSERT_TRUE(it);
  std::unique_ptr<file_identifier> odd, other;
  for (; !it->Failed(); it->Next()) {
    const Common::String name = it->GetName();
    // The identifier is taken while the iterator stands on the entry and stays usable after the
    // iterator moves on. The byte E9 appears in the name as U+F8E9.
    if (name == u"f\uF8E9o") odd.reset(it->GetIdentifier());
    if (name == u"other") other.reset(it->GetIdentifier());
  }
  ASSERT_TRUE(odd);
  ASSERT_TRUE(other);
  std::unique_ptr<file_identifier> clone(odd->Clone());
  odd.reset();  // the clone keeps the shared name
  std::unique_ptr<ri_file> f(dir_->OpenI(clone.get(), false));
  ASSERT_TRUE(f) << N(dir_->LastError().GetText().c_str());
  char buffer[32] = {};
  std::uint64_t done = 0;
  f->Read(buffer, sizeof buffer, done);
  EXPECT_EQ(std::string(buffer, done), "latin-1 name");
  IterPtr by_id(dir_->GetIterator(clone.get()));
  ASSERT_TRUE(by_id);
  EXPECT_EQ(by_id->GetSize(), 12u);
  EXPECT_LT(dir_->CompareIdentifiers(clone.get(), other.get()), 0);
  EXPECT_GT(dir_->CompareIdentifiers(other.get(), clone.get()), 0);
  EXPECT_EQ(dir_->CompareIdentifiers(clone.get(), clone.get()), 0);
  // Null sorts before a real identifier and equals another null.
  EXPECT_LT(dir_->CompareIdentifiers(nullptr, clone.get()), 0);
  EXPECT_EQ(dir_->CompareIdentifiers(nullptr, nullptr), 0);
}

TEST_F(PosixIterTest, OpeningByIteratorAndSubdirectory) {
  ASSERT_EQ(mkdir(temp_.File("sub").c_str(), 0755), 0);
  test_support::WriteFileText(temp_.File("sub/inner"), "in");
  IterPtr it(dir_->GetIterator());
  ASSERT_TRUE(it);
  ASSERT_EQ(N(it->GetName()), "sub");
  DirPtr sub(dir_->OpenDir(it.get()));
  ASSERT_TRUE(sub);
  EXPECT_EQ(static_cast<posix_dir&>(*sub).Path(), temp_.File("sub"));
  it->Next();  // now at the end: no entry to open
  DirPtr none(dir_->OpenDir(it.get()));
  EXPECT_FALSE(none);
  EXPECT_EQ(dir_->LastError().Code(), 0x40007u);
  // The cast selects the iterator overload, since a bare nullptr would also match the other
  // pointer parameters of OpenI.
  std::unique_ptr<ri_file> null_it(dir_->OpenI(static_cast<i_dir::iterator*>(nullptr), false));
  EXPECT_FALSE(null_it);
  EXPECT_EQ(dir_->LastError().Code(), 0x40007u);
}

}  // namespace
