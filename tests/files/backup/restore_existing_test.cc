// A restore over what is already at the name: a regular file of the restore directory, or
// a second name (a hard link) of a file outside it. A restore that fails or is cancelled
// leaves the entry exactly as it was; one that finishes replaces the name with a new file
// and leaves the other name's file outside as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "backup_fixture.h"
#include "support/temp_dir.h"

namespace backup_test {
namespace {

struct Outcome {
  const char* what;
  std::function<void(MemorySource&, TestCallback&)> streams;
  bool ownerRefused;  // the directory cannot set the owner, and the caller says fail
  const char* chain;
};

const std::string kRestored(40000, 'n');

std::vector<Outcome> Outcomes() {
  const Bytes file = UnixRecord(0, getuid(), getgid(), 0604);
  return {
      {"finishes",
       [file](MemorySource& s, TestCallback&) { s.Add(4, Text(kRestored)).Add(6, file); }, false,
       "success"},
      {"cut Unix record",
       [](MemorySource& s, TestCallback&) { s.Add(4, Text(kRestored)).Add(6, Bytes(12, 0)); },
       false, "0x4001A<-0x40002"},
      {"cut contents",
       [](MemorySource& s, TestCallback&) { s.Add(2, WindowsStream(1, 100, {}, Text("cut"))); },
       false, "0x4001A<-0x40002"},
      {"source fails after the contents",
       [file](MemorySource& s, TestCallback&) {
         s.Add(4, Text(kRestored)).Add(6, file);
         s.failAt = 1;
       },
       false, "0x4001A<-0x40001"},
      {"refused attribute",
       [](MemorySource& s, TestCallback&) {
         s.Add(4, Text(kRestored)).Add(7, Xattr("nonamespace.attr", "v"));
       },
       false, "0x4001A<-0x4000E"},
      {"cancelled during the contents",
       [](MemorySource& s, TestCallback& c) {
         s.Add(4, Text(kRestored));
         c.cancelAfterReports = 1;
       },
       false, "0x4001A<-0x4000F"},
      {"owner refused",
       [file](MemorySource& s, TestCallback&) { s.Add(4, Text(kRestored)).Add(6, file); }, true,
       "0x4001A<-0x40014"},
  };
}

// Each outcome over each kind of entry at the name.
class RestoreOverExisting : public BackupTest {
 protected:
  void Check(const Outcome& o, bool hardLink) {
    const std::string outside = temp_.File("outside");
    const std::string name = Dst("e");
    test_support::WriteFileText(outside, "what was there");
    ASSERT_EQ(chmod(outside.c_str(), 0640), 0);
    if (hardLink) {
      ASSERT_EQ(link(outside.c_str(), name.c_str()), 0);
    } else {
      ASSERT_EQ(rename(outside.c_str(), name.c_str()), 0);
    }
    const EntryState before = StateOf(name);
    const EntryState outsideBefore = StateOf(hardLink ? outside : name);

    MemorySource source;
    TestCallback callback;
    callback.securityAnswer = 0;
    o.streams(source, callback);
    OwnerRefusingDir refusing(dst_);
    EXPECT_EQ(Chain(Restore("e", source, 0, &callback, o.ownerRefused ? &refusing : nullptr)),
              o.chain);
    EXPECT_EQ(Names(dst_), std::vector<std::string>{"e"}) << "nothing but the entry is left";
    if (hardLink) {
      EntryState expected = outsideBefore;
      // A finished restore gives the name a file of its own: the file outside loses that name.
      if (std::string(o.chain) == "success") expected.links = 1;
      EXPECT_EQ(StateOf(outside), expected) << "the file outside stays as it was";
    }
    const EntryState after = StateOf(name);
    if (std::string(o.chain) != "success") {
      EXPECT_EQ(after, before) << "what was at the name stays as it was";
      return;
    }
    EXPECT_EQ(after.contents, kRestored);
    EXPECT_EQ(after.mode, S_IFREG | 0604);
    EXPECT_EQ(after.links, 1u);
    EXPECT_NE(after.inode, before.inode);
  }
};

TEST_F(RestoreOverExisting, ARegularFileAtTheName) {
  for (const Outcome& o : Outcomes()) {
    SCOPED_TRACE(o.what);
    Check(o, false);
    std::remove(Dst("e").c_str());
  }
}

TEST_F(RestoreOverExisting, AHardLinkToAFileOutside) {
  for (const Outcome& o : Outcomes()) {
    SCOPED_TRACE(o.what);
    Check(o, true);
    std::remove(Dst("e").c_str());
    std::remove(temp_.File("outside").c_str());
  }
}

}  // namespace
}  // namespace backup_test
