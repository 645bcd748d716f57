// Damaged and hostile streams: each ends with a clear error, creates nothing outside the
// restore directory and leaves no partial entry inside it. Under AddressSanitizer this test
// binary refuses any single allocation above 64 MiB, so a length taken from a stream and
// allocated up front fails the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "backup_fixture.h"
#include "support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
// The AddressSanitizer runtime looks this function up by its C name at startup, hence extern "C".
// With allocator_may_return_null=0 an oversized request ends the process, so it can't pass as an
// ordinary failed allocation.
extern "C" const char* __asan_default_options() {
  return "max_allocation_size_mb=64:allocator_may_return_null=0";
}
#endif

namespace backup_test {
namespace {

// One restore that must fail: the name to restore, the streams fed in, the expected errors and,
// optionally, what lies in the way beforehand.
struct Damaged {
  const char* what;
  std::u16string name;
  std::vector<Stream> streams;
  // The expected text of Chain(). Each case begins with 0x4001A, so it is the codes behind it that
  // tell the reasons apart.
  const char* chain;
  // Prepares the restore directory (plants what a hostile user could have left there).
  std::function<void(const std::string& dst, const std::string& outside)> plant;
};

Stream S(std::uint32_t id, Bytes bytes) { return Stream{id, std::move(bytes), 0}; }

// Writes a 10-byte header, a 16-bit name length and a 64-bit value length, without comparing them
// to what follows, so a case can make them lie. An honest length for "user.a" is 7, as the name is
// followed by a zero byte; XattrHeader(60000, 1) before the same six letters runs past the chunk.
Bytes XattrHeader(std::uint16_t nameLength, std::uint64_t valueLength) {
  Bytes out;
  Put16(out, nameLength);
  Put64(out, valueLength);
  return out;
}

std::vector<Damaged> Cases() {
  // Uses the owner and group of the running test, which need no privilege to set, so the failure
  // comes from the damaged stream after it and not from the ownership.
  const Bytes file = UnixRecord(0, getuid(), getgid(), 0600);
  // The lengths sit at the edges of the arithmetic: 2^63 does not fit a signed 64-bit number, and
  // two bytes at offset 0x7FFFFFFFFFFFFFFF would end beyond the largest signed offset. Several
  // cases put a good stream before the bad one, so the restore has already begun when it fails and
  // has something to undo.
  return {
      {"cut Unix header", u"a", {S(6, Bytes(10, 0))}, "0x4001A<-0x40002", {}},
      {"cut attribute word", u"a", {S(1, Bytes(3, 0))}, "0x4001A<-0x40002", {}},
      {"cut times", u"a", {S(4, Text("x")), S(5, Bytes(15, 1))}, "0x4001A<-0x40002", {}},
      {"record length 0xFFFFFFFF",
       u"a",
       {S(6, UnixRecord(5, 0, 0, 0, {}, 0xFFFFFFFF))},
       "0x4001A<-0x4000D",
       {}},
      {"attribute length 2^63",
       u"a",
       {S(6, file), S(7, Concat({XattrHeader(7, 1ull << 63), Text("user.a"), Bytes(1, 0)}))},
       "0x4001A<-0x4000D",
       {}},
      {"attribute name longer than the chunk",
       u"a",
       {S(4, Text("x")), S(7, Concat({XattrHeader(60000, 1), Text("user.a")}))},
       "0x4001A<-0x40002",
       {}},
      {"attribute value longer than the chunk",
       u"a",
       {S(4, Text("x")),
        S(7, Concat({XattrHeader(7, 65536), Text("user.a"), Bytes(1, 0), Text("v")}))},
       "0x4001A<-0x40002",
       {}},
      {"cut attribute header", u"a", {S(4, Text("x")), S(7, Bytes(5, 1))}, "0x4001A<-0x40002", {}},
      {"sparse block beyond every offset",
       u"a",
       {S(2, Concat({WindowsStream(1, 1, {}, Text("x")),
                     SparseBlock(0x7FFFFFFFFFFFFFFFull, Text("ab"))}))},
       "0x4001A<-0x4000D",
       {}},
      {"huge skipped Windows stream",
       u"a",
       {S(2, WindowsStream(3, 0x7FFFFFFFFFFFFFFFll, Text("n"), {}))},
       "0x4001A<-0x40002",
       {}},
      {"name with a slash", u"../escape", {S(4, Text("x"))}, "0x4001A<-0x4000A", {}},
      {"name inside a subdirectory",
       u"sub/a",
       {S(4, Text("x"))},
       "0x4001A<-0x4000A",
       [](const std::string& dst, const std::string&) {
         // The subdirectory exists, so the path could be created; the refusal has to come from the
         // slash in the name.
         ASSERT_EQ(mkdir((dst + "/sub").c_str(), 0755), 0);
       }},
      {"name ..", u"..", {S(6, UnixRecord(128, getuid(), getgid(), 0777))}, "0x4001A<-0x4000A", {}},
      {"name .", u".", {S(6, UnixRecord(128, getuid(), getgid(), 0777))}, "0x4001A<-0x4000A", {}},
      {"empty name", u"", {S(4, Text("x"))}, "0x4001A<-0x4000A", {}},
      {"link at the name to a file outside",
       u"a",
       {S(4, Text("overwritten"))},
       "0x4001A<-0x4000A<-0x40007",
       [](const std::string& dst, const std::string& outside) {
         // Opening through the link would replace "untouched" in the outside file, which the test
         // reads back afterwards.
         ASSERT_EQ(symlink((outside + "/victim").c_str(), (dst + "/a").c_str()), 0);
       }},
      {"dangling link at the name",
       u"a",
       {S(4, Text("x"))},
       "0x4001A<-0x4000A<-0x40007",
       [](const std::string& dst, const std::string& outside) {
         // The target does not exist, so creating a file through the link would add "created" to
         // the outside directory, where the listing would show it.
         ASSERT_EQ(symlink((outside + "/created").c_str(), (dst + "/a").c_str()), 0);
       }},
      {"fifo at the name",
       u"a",
       {S(4, Text("x"))},
       "0x4001A<-0x4000A",
       [](const std::string& dst, const std::string&) {
         // Opening a fifo for writing normally blocks until a reader comes, so the restore has to
         // refuse it instead of waiting forever.
         ASSERT_EQ(mkfifo((dst + "/a").c_str(), 0600), 0);
       }},
      {"directory over a link to a directory outside",
       u"a",
       {S(6, UnixRecord(128, getuid(), getgid(), 0777))},
       "0x4001A<-0x40013",
       [](const std::string& dst, const std::string& outside) {
         // The link leads to a real directory, so a check that follows links would take it for an
         // existing directory and restore onto the outside one.
         ASSERT_EQ(symlink(outside.c_str(), (dst + "/a").c_str()), 0);
       }},
      {"directory attribute over a link to a directory outside",
       u"a",
       {S(1, Word(0x10))},
       "0x4001A<-0x40013",
       [](const std::string& dst, const std::string& outside) {
         // The same trap as above, reached through an attribute stream instead of a Unix record.
         ASSERT_EQ(symlink(outside.c_str(), (dst + "/a").c_str()), 0);
       }},
      {"link target without its zero",
       u"a",
       {S(6, UnixRecord(5, 0, 0, 0, LinkTail(u"../../x", false)))},
       "0x4001A<-0x4000D",
       {}},
  };
}

TEST_F(BackupTest, DamagedStreamsFailCleanly) {
  const std::string outside = temp_.File("outside");
  for (const Damaged& c : Cases()) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dstRoot;
    const std::string dst = dstRoot.File("dst");
    ASSERT_EQ(mkdir(dst.c_str(), 0755), 0);
    // The outside directory is shared by the cases, so it is rebuilt each time; otherwise one
    // case's damage would show up in the next.
    std::filesystem::remove_all(outside);
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    test_support::WriteFileText(outside + "/victim", "untouched");
    if (c.plant) c.plant(dst, outside);
    // Taken after planting, so the comparison demands both that the planted entry survives and
    // that nothing new is left beside it.
    const std::vector<std::string> before = Names(dst);

    std::unique_ptr<rio_dir> dir = OpenDirAt(dst);
    MemorySource source(c.streams);
    EXPECT_EQ(Chain(Restore(c.name, source, 0, nullptr, dir.get())), c.chain);
    EXPECT_EQ(Names(dst), before);
    // The parent of dst must hold dst alone, as "../escape" would land here.
    EXPECT_EQ(Names(dstRoot.path()), std::vector<std::string>{"dst"});
    EXPECT_EQ(Names(outside), std::vector<std::string>{"victim"});
    // The listing can't reveal an overwritten file, so the contents are compared too.
    EXPECT_EQ(test_support::ReadFileText(outside + "/victim"), "untouched");
  }
}

}  // namespace
}  // namespace backup_test
