// Reading an archive: member contents and their checks, lookup by name, listing,
// identifiers, views, and reads from several threads.
#include <gtest/gtest.h>

#include <thread>

#include "files/zip/zip_file.h"
#include "support/zip_builder.h"

namespace {

using namespace test_support;  // the zip builder

// A null archive is recorded as a failure here but still returned: a gtest ASSERT needs a void
// function, so this helper cannot end the test. A caller that must not go on with a null pointer
// repeats the check with ASSERT_TRUE(dir).
std::unique_ptr<si_dir> Open(const ZipImage& zip) {
  std::unique_ptr<si_dir> dir = OpenZipDir(ByteFile::Make(zip.bytes));
  EXPECT_TRUE(dir);
  return dir;
}

// The numbers are the ZIP format's own: method 0 is stored and 8 is deflate, and flag bit 0x0008
// says that the CRC and the sizes follow the data in a data descriptor.
struct ContentCase {
  const char* label;
  std::uint16_t method;
  std::uint16_t flags;
  std::size_t size;
  std::size_t chunk;  // bytes asked per Read
};

class MemberContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(MemberContent, DeliversEveryByteThenZeroWithoutError) {
  const ContentCase& c = GetParam();
  const std::string data = TestBytes(c.size, 7);
  // The member under test comes second, so its local header does not lie at offset 0 and a mistake
  // in the offset arithmetic shows up as wrong data.
  ZipImage zip = BuildZip({{"first", "x", 8}, {"m", data, c.method, c.flags}});
  std::unique_ptr<si_dir> dir = Open(zip);
  ASSERT_TRUE(dir);
  std::unique_ptr<si_file> member(dir->OpenI(u"m", true));
  ASSERT_TRUE(member);
  EXPECT_FALSE(member->Failed());
  EXPECT_EQ(member->Size(), c.size);
  EXPECT_EQ(ReadAll(*member, c.chunk), data);
  EXPECT_FALSE(member->Failed()) << Narrow(member->LastError().GetText().c_str());
  // Starting at 1 proves that Read itself writes the 0. Reaching the end is no error, so a reader
  // stops on done == 0 and then asks Failed() to tell a complete member from a broken one.
  std::uint64_t done = 1;
  char byte;
  member->Read(&byte, 1, done);
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(member->Failed());
}

// 200000 bytes of deflated data take several 32 KiB input blocks.
INSTANTIATE_TEST_SUITE_P(Zip, MemberContent,
                         ::testing::Values(ContentCase{"StoredWhole", 0, 0, 5000, 65536},
                                           ContentCase{"StoredByteSteps", 0, 0, 300, 1},
                                           ContentCase{"DeflatedWhole", 8, 0, 200000, 1 << 20},
                                           ContentCase{"DeflatedByteSteps", 8, 0, 3000, 1},
                                           ContentCase{"DeflatedOddSteps", 8, 0, 200000, 4093},
                                           ContentCase{"DataDescriptor", 8, 0x0008, 10000, 4096},
                                           ContentCase{"EmptyStored", 0, 0, 0, 16},
                                           ContentCase{"EmptyDeflated", 8, 0, 0, 16}),
                         [](const auto& info) { return std::string(info.param.label); });

// A lambda without captures converts to the plain function pointer in damage. failsAtOpen is true
// when the headers give the damage away, so that the error is stored by the time OpenI returns,
// and false when it takes the data itself to show it.
struct DamageCase {
  const char* label;
  std::uint16_t method;
  void (*damage)(ZipImage&);
  bool failsAtOpen;
};

// Reading exactly the member's size must already report the damage.
class DamagedMember : public ::testing::TestWithParam<DamageCase> {};

// Damage to one member leaves the archive usable: the directory opens and OpenI returns an object
// in each case. The error is stored in that object, which is why the pointer alone proves nothing.
TEST_P(DamagedMember, FailsWithCorrupted) {
  const DamageCase& c = GetParam();
  const std::string data = TestBytes(20000, 3);
  ZipImage zip = BuildZip({{"m", data, c.method}});
  c.damage(zip);
  std::unique_ptr<si_dir> dir = Open(zip);
  ASSERT_TRUE(dir);
  std::unique_ptr<si_file> member(dir->OpenI(u"m", true));
  ASSERT_TRUE(member);
  EXPECT_EQ(member->Failed(), c.failsAtOpen);
  const std::uint64_t size = member->Size();
  std::string buffer(size, '\0');
  std::uint64_t done = 0, total = 0;
  // The loop ends once total reaches size and makes no further call that would return 0. With one
  // changed byte in 20000 stored ones, the error must therefore be present when the call that
  // brings total to 20000 returns. The body runs at least once, so a member that failed at open
  // still gets one Read, which must not replace its error.
  do {
    member->Read(buffer.data() + total, size - total, done);
    total += done;
  } while (done != 0 && total < size && !member->Failed());
  EXPECT_EQ(member->LastError().Code(), 0x4000Du);
  EXPECT_EQ(Narrow(member->LastError().Message().c_str()), "The file is corrupted.");
}

// The lambdas patch raw header fields. In a local header the CRC is at offset 14, the compressed
// size at 18 and the full size at 22; in a directory entry they are at 16, 20 and 24. Since each
// archive has a single member, z.central is also the start of its directory entry.
INSTANTIATE_TEST_SUITE_P(
    Zip, DamagedMember,
    ::testing::Values(DamageCase{"StoredByteChanged", 0,
                                 [](ZipImage& z) { z.bytes[z.data[0] + 9999] ^= 1; }, false},
                      DamageCase{"DeflatedByteChanged", 8,
                                 [](ZipImage& z) { z.bytes[z.data[0] + 500] ^= 0x10; }, false},
                      DamageCase{"CrcChangedInBothHeaders", 0,
                                 [](ZipImage& z) {
                                   // Flipping the same bit in both copies keeps them equal, so
                                   // comparing the headers finds nothing and the mismatch appears
                                   // only against the checksum of the data.
                                   z.bytes[z.localHeader[0] + 14] ^= 1;
                                   z.bytes[z.central + 16] ^= 1;
                                 },
                                 false},
                      // The member claims more than its data can hold: refused before a
                      // caller sizes a buffer by the claim.
                      DamageCase{"StoredDataCutShort", 0,
                                 [](ZipImage& z) {
                                   // Only the full size becomes 30000; the compressed size stays
                                   // 20000. Stored data needs the two to be equal, so the headers
                                   // alone disprove the claim.
                                   Put32(z.bytes, z.localHeader[0] + 22, 30000);
                                   Put32(z.bytes, z.central + 24, 30000);
                                 },
                                 true},
                      DamageCase{"StoredDataReachesTheDirectory", 0,
                                 [](ZipImage& z) {
                                   // With all four size fields at 30000 the headers agree with
                                   // each other and with the stored method. Only the layout
                                   // contradicts them: the data is 20000 bytes long and the
                                   // directory follows, so a span of 30000 would run into it.
                                   for (std::size_t at : {z.localHeader[0] + 18, z.central + 20,
                                                          z.localHeader[0] + 22, z.central + 24}) {
                                     Put32(z.bytes, at, 30000);
                                   }
                                 },
                                 true},
                      DamageCase{"DeflatedClaimsFourGiB", 8,
                                 [](ZipImage& z) {
                                   // 0xFFFFFFFE is the largest plain 32-bit size, because
                                   // 0xFFFFFFFF marks a Zip64 value. Deflate expands by at most
                                   // about 1032 to 1, so some 20000 bytes of input could give
                                   // about 20 MB at best, far below this claim.
                                   Put32(z.bytes, z.localHeader[0] + 22, 0xFFFFFFFEu);
                                   Put32(z.bytes, z.central + 24, 0xFFFFFFFEu);
                                 },
                                 true},
                      DamageCase{"LocalSignature", 8,
                                 [](ZipImage& z) { z.bytes[z.localHeader[0]] = 'X'; }, true},
                      DamageCase{"LocalSizeDiffers", 8,
                                 [](ZipImage& z) { z.bytes[z.localHeader[0] + 18] ^= 1; }, true}),
    [](const auto& info) { return std::string(info.param.label); });

// An unsupported method gives a member that holds 0x4000E, not a null pointer. Read then sets done
// to 0 and keeps the code, so a caller looking only at the byte count would take the member for an
// empty one.
TEST(ZipRead, OtherMethodsOpenHoldingNotSupportedAndReadNothing) {
  std::unique_ptr<si_dir> dir = Open(BuildZip({{"b.bz2", "BZh91AY&SY", 12}}));
  ASSERT_TRUE(dir);
  std::unique_ptr<si_file> member(dir->OpenI(u"b.bz2", true));
  ASSERT_TRUE(member);
  EXPECT_EQ(member->LastError().Code(), 0x4000Eu);
  char buffer[16];
  std::uint64_t done = 1;
  member->Read(buffer, sizeof buffer, done);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(member->LastError().Code(), 0x4000Eu);
}

TEST(ZipRead, RewindIsNotSupportedAndKeepsAnEarlierError) {
  ZipImage zip = BuildZip({{"good", "abc", 0}, {"bad", "abc", 0}});
  // A flipped bit in stored data leaves the headers intact, so "bad" fails with 0x4000D only when
  // it is read. Its Rewind then meets an earlier error and must keep it, while the one on "good"
  // meets none and stores 0x4000E.
  zip.bytes[zip.data[1]] ^= 1;
  std::unique_ptr<si_dir> dir = Open(zip);
  std::unique_ptr<si_file> good(dir->OpenI(u"good", true));
  good->Rewind();
  EXPECT_EQ(good->LastError().Code(), 0x4000Eu);
  std::unique_ptr<si_file> bad(dir->OpenI(u"bad", true));
  ReadAll(*bad);
  ASSERT_EQ(bad->LastError().Code(), 0x4000Du);
  bad->Rewind();
  EXPECT_EQ(bad->LastError().Code(), 0x4000Du);
}

TEST(ZipRead, AReadFailureOfTheArchiveFileCarriesItsCause) {
  ZipImage zip = BuildZip({{"m", TestBytes(100000, 1), 8}});
  // Reads reaching past the member's first kilobyte fail; the directory was read before.
  auto file = std::make_unique<ByteFile>(zip.bytes);
  // Ownership moves to the archive in the next statement, but the test still has to switch on the
  // failure later. The raw pointer may be used only as long as the archive keeps the file alive.
  ByteFile* raw = file.get();
  std::unique_ptr<si_dir> dir = OpenZipDir(std::move(file));
  ASSERT_TRUE(dir);
  std::unique_ptr<si_file> member(dir->OpenI(u"m", true));
  ASSERT_FALSE(member->Failed());
  // Set after OpenI, because opening the member checks its local header and would otherwise not be
  // certain to succeed. From here on the failure can only come from reading the data.
  raw->failFrom = zip.data[0] + 1024;
  ReadAll(*member);
  EXPECT_EQ(member->LastError().Code(), 0x40001u);
  EXPECT_EQ(member->LastError().Reason().Code(), 0x40001u);
}

struct LookupCase {
  const char* wanted;
  const char* found;  // null: a miss
};

class Lookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, IgnoresAsciiCaseAndTakesBackslashForSlash) {
  const LookupCase& c = GetParam();
  std::unique_ptr<si_dir> dir = Open(BuildZip({{"resource.xml", "root", 8},
                                               {"de/", "", 0},
                                               {"de/resource.xml", "de", 8},
                                               {"x\\y.txt", "back", 0},
                                               {"\xC4"
                                                "rger",
                                                "bytes", 0}}));
  ASSERT_TRUE(dir);
  std::u16string wanted;
  // Each byte becomes one UTF-16 unit of the same value. Without the cast a signed char would be
  // sign-extended, turning 0xC4 into 0xFFC4 instead of 0x00C4, and the name could not match.
  for (const char* p = c.wanted; *p; ++p) wanted.push_back(static_cast<unsigned char>(*p));
  std::unique_ptr<i_dir::iterator> it(dir->GetIterator(wanted.c_str()));
  if (c.found) {
    ASSERT_TRUE(it) << c.wanted;
    EXPECT_EQ(Narrow(it->GetName()), c.found);
    EXPECT_FALSE(dir->Failed());
  } else {
    EXPECT_FALSE(it) << c.wanted;
    EXPECT_EQ(dir->LastError().Code(), 0x40002u);  // the end of the listing, not 0x40011
    EXPECT_FALSE(dir->OpenI(wanted.c_str(), true));
    EXPECT_EQ(dir->LastError().Code(), 0x40002u);
  }
}

// "resource.xm" and "resource.xmlx" are one character off the stored name, which catches a
// comparison that stops at the shorter length. "Resource.Xml" has to find the root entry and not
// "de/resource.xml", so the whole path counts and not its last part.
INSTANTIATE_TEST_SUITE_P(
    Zip, Lookup,
    ::testing::Values(LookupCase{"DE\\RESOURCE.XML", "de/resource.xml"},
                      LookupCase{"de/resource.xml", "de/resource.xml"},
                      LookupCase{"Resource.Xml", "resource.xml"}, LookupCase{"DE\\", "de/"},
                      LookupCase{"x\\y.txt", nullptr},  // a stored '\\' never matches
                      LookupCase{"\xC4"
                                 "RGER",
                                 "\xC4"
                                 "rger"},
                      LookupCase{"\xE4"
                                 "rger",
                                 nullptr},  // only ASCII letters fold
                      LookupCase{"resource.xm", nullptr}, LookupCase{"resource.xmlx", nullptr},
                      LookupCase{"", nullptr}));

TEST(ZipRead, ListsEntriesAsStoredAndEndsWithEndOfFile) {
  std::unique_ptr<si_dir> dir =
      Open(BuildZip({{"a.rpm", TestBytes(4000, 2), 8}, {"bg/", "", 0}, {"bg/x.msg", "", 0}}));
  std::unique_ptr<i_dir::iterator> it(dir->GetIterator());
  ASSERT_TRUE(it);
  EXPECT_EQ(Narrow(it->GetName()), "a.rpm");
  EXPECT_EQ(it->GetSize(), 4000u);
  EXPECT_LT(it->GetAllocatedSize(), 4000u);  // the compressed size
  it->Next();
  EXPECT_EQ(Narrow(it->GetName()), "bg/");
  EXPECT_EQ(it->GetSize(), 0u);
  EXPECT_EQ(it->GetType(), 0u);  // directory entries too
  // The first step goes from "bg/" to "bg/x.msg", the second past the last of the three entries.
  // The end is reported as a stored error, so a listing loop tests the iterator after each Next.
  it->Next();
  it->Next();
  EXPECT_EQ(it->LastError().Code(), 0x40002u);
  it->Next();  // nothing more once failed
  EXPECT_EQ(it->LastError().Code(), 0x40002u);
}

TEST(ZipRead, AnEntryRunningPastTheDirectoryMakesTheListingFail) {
  // The second directory entry starts after the first one's 46 fixed bytes, its one-byte name and
  // 3 further bytes. Its name length lies 28 bytes into it, giving central + 46 + 1 + 3 + 28. A
  // length of 4000 far exceeds what is left of this small directory.
  ZipImage zip = BuildZip({{"a", "1", 0}, {"b", "2", 0}});
  // The second entry's name length reaches beyond the directory's end.
  Put16(zip.bytes, zip.central + 46 + 1 + 3 + 28, 4000);
  std::unique_ptr<si_dir> dir = Open(zip);
  ASSERT_TRUE(dir);
  std::uint32_t end = 0;
  EXPECT_EQ(ListNames(*dir, &end), std::vector<std::string>{"a"});
  EXPECT_EQ(end, 0x4000Du);
  // The search for "b" stops at the damaged entry and passes on its 0x4000D. A plain miss would be
  // 0x40002, so a caller can tell a missing name from a directory that could not be searched to
  // its end.
  EXPECT_FALSE(dir->OpenI(u"b", true));
  EXPECT_EQ(dir->LastError().Code(), 0x4000Du);
}

TEST(ZipRead, IdentifiersNameTheirEntry) {
  std::unique_ptr<si_dir> dir = Open(BuildZip({{"a", "one", 0}, {"b", "two", 8}}));
  std::unique_ptr<i_dir::iterator> it(dir->GetIterator(u"b"));
  ASSERT_TRUE(it);
  std::unique_ptr<file_identifier> id(it->GetIdentifier());
  std::unique_ptr<file_identifier> clone(id->Clone());
  // The iterator is a temporary and is destroyed at the end of this statement, while the
  // identifier is compared further down. An identifier must therefore not depend on the iterator
  // it came from.
  std::unique_ptr<file_identifier> first(
      std::unique_ptr<i_dir::iterator>(dir->GetIterator())->GetIdentifier());
  EXPECT_EQ(dir->CompareIdentifiers(id.get(), clone.get()), 0);
  EXPECT_EQ(dir->CompareIdentifiers(id.get(), first.get()), 1);
  std::unique_ptr<i_dir::iterator> again(dir->GetIterator(clone.get()));
  ASSERT_TRUE(again);
  EXPECT_EQ(Narrow(again->GetName()), "b");
  std::unique_ptr<si_file> member(dir->OpenI(clone.get(), true));
  ASSERT_TRUE(member);
  EXPECT_EQ(ReadAll(*member), "two");

  // The cast picks the identifier overload, since a bare nullptr would fit several pointer types.
  // The two calls answer a null identifier differently: GetIterator stores 0x40011 and OpenI
  // 0x40007.
  EXPECT_FALSE(dir->GetIterator(static_cast<const file_identifier*>(nullptr)));
  EXPECT_EQ(dir->LastError().Code(), 0x40011u);
  EXPECT_FALSE(dir->OpenI(static_cast<const file_identifier*>(nullptr), true));
  EXPECT_EQ(dir->LastError().Code(), 0x40007u);
  // "b" is the last entry, so one step ends the iterator. OpenI then reports 0x40007 for the
  // unusable argument and does not hand on the iterator's own 0x40002.
  it->Next();  // now holding 0x40002
  EXPECT_FALSE(dir->OpenI(it.get(), true));
  EXPECT_EQ(dir->LastError().Code(), 0x40007u);
}

TEST(ZipRead, ViewsShareTheArchiveAndMembersOutliveThem) {
  std::unique_ptr<si_dir> dir = Open(BuildZip({{"sub/m", "member", 8}}));
  const char16_t* path = u"sub/m";
  std::unique_ptr<si_dir> parent(dir->OpenParentDir(&path));
  ASSERT_TRUE(parent);
  EXPECT_STREQ(Narrow(path).c_str(), "sub/m");  // the whole path stays the member name
  std::unique_ptr<si_dir> self(dir->OpenDir(u"."));
  ASSERT_TRUE(self);
  // The result is 0 for the very same object and 2 for a second view of the same archive, so a
  // test for equality with 0 does not recognise a shared archive.
  EXPECT_EQ(dir->CompareLocation(dir.get()), 0);
  EXPECT_EQ(dir->CompareLocation(self.get()), 2);
  // Views exist only for the archive as a whole: "sub" is refused although a member's name begins
  // with "sub/". A member below it is reached by its full path, as the parent view does next.
  EXPECT_FALSE(dir->OpenDir(u"sub"));
  EXPECT_EQ(dir->LastError().Code(), 0x4000Eu);
  EXPECT_FALSE(dir->GetSelfIterator());
  EXPECT_EQ(dir->LastError().Code(), 0x4000Eu);

  std::unique_ptr<si_file> member(parent->OpenI(path, true));
  ASSERT_TRUE(member);
  // The views go before the first byte is read, so the member itself has to keep the archive and
  // its file alive.
  dir.reset();
  parent.reset();
  self.reset();
  EXPECT_EQ(ReadAll(*member), "member");
  EXPECT_FALSE(member->Failed());
}

TEST(ZipRead, MembersOfOneArchiveReadFromSeveralThreads) {
  std::vector<ZipMember> members;
  for (int i = 0; i < 8; ++i) {
    // Even members are stored and odd ones deflated, so both ways of reading run at the same time
    // on the one archive file. The sizes run from 150000 to 157000 and the contents differ, which
    // exposes data delivered to the wrong member.
    members.push_back({"m" + std::to_string(i), TestBytes(150000 + i * 1000, i),
                       static_cast<std::uint16_t>(i % 2 ? 8 : 0)});
  }
  std::unique_ptr<si_dir> dir = Open(BuildZip(members));
  // One view per thread: a view's stored error is its own.
  std::vector<std::unique_ptr<si_dir>> views;
  for (std::size_t i = 0; i < members.size(); ++i) views.emplace_back(dir->OpenDir(u"."));
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized afterwards: each thread writes only its own
  // element, so no lock is needed.
  std::vector<std::string> read(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    // The index is captured by value because the loop changes it while threads are running. What
    // is captured by reference outlives them, as they are joined before the function returns.
    threads.emplace_back([&, i] {
      si_dir* view = views[i].get();
      std::u16string name(u"m");
      // Adding i to u'0' gives a single digit, so this naming holds for at most ten members.
      name.push_back(static_cast<char16_t>(u'0' + i));
      std::unique_ptr<si_file> member(view->OpenI(name.c_str(), true));
      // A failure leaves the element empty and shows in the comparison after the join. The chunk
      // sizes, from 1000 to 1259 bytes, keep the threads from reading in step.
      if (member && !member->Failed()) read[i] = ReadAll(*member, 1000 + 37 * i);
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < members.size(); ++i) EXPECT_EQ(read[i], members[i].data) << i;
}

}  // namespace
