// The byte form of error chains: exact layout, round trips, and a reader that
// keeps what it could complete from truncated or damaged data.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/error/error.h"
#include "core/error/error_record.h"
#include "error_test_util.h"

namespace {

using Common::Error;
using Common::ErrorParam;
using ErrorTest::Site;

// Little-endian byte strings for hand-made inputs.
class Bytes {
 public:
  Bytes& U8(std::uint8_t v) { return Raw(&v, 1); }
  // Copies the value's own memory, so the bytes come out little-endian only on a little-endian
  // host. U64 relies on the same.
  Bytes& U32(std::uint32_t v) { return Raw(&v, 4); }
  Bytes& U64(std::uint64_t v) { return Raw(&v, 8); }
  Bytes& Str(std::string_view s) { return Raw(s.data(), s.size()).U8(0); }  // with its NUL
  // A parameter is a NUL-terminated name, a one-byte type tag and the value. Tag 'A' is followed
  // by a NUL-terminated narrow string, 'W' by wide text as UTF-8 and 'N' by eight bytes.
  Bytes& Module() { return Str("$module").U8('A').Str(Common::kModuleIdentity); }
  Bytes& Raw(const void* p, std::size_t n) {
    auto* b = static_cast<const std::uint8_t*>(p);
    data_.insert(data_.end(), b, b + n);
    return *this;
  }
  const std::vector<std::uint8_t>& Data() const { return data_; }

 private:
  std::vector<std::uint8_t> data_;
};

// The serialized buffer belongs to the caller and is released with free, not delete. The bytes are
// copied into a vector first, so the tests can compare and cut them without owning the buffer.
std::vector<std::uint8_t> Serialize(const Error& error) {
  Common::SerializedError bytes = Common::SerializeError(error);
  std::vector<std::uint8_t> copy(bytes.data, bytes.data + bytes.size);
  std::free(bytes.data);
  return copy;
}

// Reads from an exactly sized heap copy, so that any read past the end is seen by ASan.
Error Read(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size ? size : 1]);
  // An empty vector may return a null data pointer, and memcpy must not be given one even for zero
  // bytes.
  if (size) std::memcpy(copy.get(), data, size);
  return Common::DeserializeError(copy.get(), static_cast<std::uint32_t>(size));
}
Error Read(const std::vector<std::uint8_t>& data) { return Read(data.data(), data.size()); }

// Takes the error by value and walks with that copy. Each assignment holds the next record before
// the current one is let go, so the caller's chain is left as it was.
std::size_t Length(Error error) {
  std::size_t n = 0;
  for (; error.Head() != nullptr; error = error.Reason()) ++n;
  return n;
}

// The first `records` records of a chain of a parameter, a token and an errno record.
Error MakeChain(std::size_t records) {
  Error third;
  // On an empty error the errno record becomes the head itself, so third is a single record and
  // not a chain of two.
  Common::AddPosixError(third, ENOENT, Site(0x30, "core/common/error", "AddPosixError", 7));
  Error second(10, u"Bad token.", "--x", Site(0x20, nullptr, "Parse", 0));
  // The values are chosen to stress the text conversion: U+00E9 takes two bytes in UTF-8, U+1F600
  // is a surrogate pair in UTF-16 and takes four, and -7 needs its sign kept through the unsigned
  // 64-bit field.
  Error head(0x40001, u"Read failed.\nTwice",
             {ErrorParam::Wide("path", u"/tmp/\u00e9\U0001F600"), ErrorParam::Narrow("mode", "rw"),
              ErrorParam::Number("count", -7)},
             Site(0x10, "core/file/posix_file", "Read", 42));
  // The links are made from the tail forward. If second were attached to head first, its record
  // would be shared, and a later second.SetReason would change a private clone that head never
  // sees.
  if (records >= 3) second.SetReason(third);
  if (records >= 2) head.SetReason(second);
  return records == 0 ? Error() : head;
}

TEST(ErrorBytes, ExactLayout) {
  Error e(0x40001, u"\u00e9", {ErrorParam::Number("n", 2)}, Site(0x1122334455667788, "f", "g", 3));
  e.SetReason(Error(0x2, Common::ErrorSite{}));
  Bytes expected;
  // The version byte 1 comes once, before the first record. A record then starts with a 32-bit
  // code, a 64-bit site id and its text as UTF-8 with a NUL.
  expected.U8(1).U32(0x40001).U64(0x1122334455667788).Str("\xC3\xA9");
  // The order is fixed: the record's own parameters, then "$module", then the site entries. A zero
  // byte where the next name would start ends the record, which is why a name cannot be empty.
  expected.Str("n").U8('N').U64(2).Module();
  expected.Str("$file").U8('A').Str("f").Str("$func").U8('A').Str("g");
  expected.Str("$line").U8('N').U64(3).U8(0);
  expected.U32(0x2).U64(0).Str("").Module().U8(0);  // no site: no "$file", "$func", "$line"
  EXPECT_EQ(Serialize(e), expected.Data());
  // An empty error is the version byte alone, with no end marker after it.
  EXPECT_EQ(Serialize(Error()), std::vector<std::uint8_t>{0x01});
}

TEST(ErrorBytes, RoundTripKeepsEveryRecord) {
  ErrorTest::ScopedCLocale locale;
  const Error original = MakeChain(3);
  const std::vector<std::uint8_t> bytes = Serialize(original);
  const Error read = Read(bytes);

  ASSERT_EQ(Length(read), 3u);
  EXPECT_EQ(read.GetText(), original.GetText());
  // Writing the chain again gives the same bytes, so reading has not dropped, reordered or retyped
  // an entry that the lookups below do not ask for.
  EXPECT_EQ(Serialize(read), bytes);
  Error a = original, b = read;
  for (; a.Head() != nullptr; a = a.Reason(), b = b.Reason()) {
    // The originals are of three kinds, but the reader builds them all as table records. Tests
    // must therefore compare answers, not record layouts.
    EXPECT_EQ(b.Head()->ops, &Common::kTableOps);
    EXPECT_EQ(b.Code(), a.Code());
    EXPECT_EQ(b.SiteId(), a.SiteId());
    EXPECT_EQ(b.Line(), a.Line());
    EXPECT_EQ(b.Message(), a.Message());
    EXPECT_STREQ(b.Names(), a.Names());
    EXPECT_STREQ(b.Function(), a.Function());
    EXPECT_STREQ(b.FindNarrow("$module"), Common::kModuleIdentity);
    // This compares pointers, not text: the reader takes the file name from the intern table, so
    // the name stays valid after the input bytes are gone. The second record has no file and must
    // stay null.
    EXPECT_EQ(b.File(), a.File() ? Common::InternSiteString(a.File()) : nullptr);
  }
  EXPECT_EQ(read.FindWide("path"), std::u16string(u"/tmp/\u00e9\U0001F600"));
  EXPECT_STREQ(read.FindNarrow("mode"), "rw");
  EXPECT_EQ(read.FindNumber("count"), -7);
  EXPECT_EQ(read.FindNarrow("path"), nullptr);  // each lookup answers its own tag only
  // A number lookup has no separate answer for a miss, so a wrong type, an absent name and a
  // stored 0 all look the same to the caller.
  EXPECT_EQ(read.FindNumber("mode"), 0);
  EXPECT_STREQ(read.Reason().FindNarrow("token"), "--x");
  EXPECT_EQ(read.Reason().Reason().FindNumber("code"), ENOENT);
  EXPECT_EQ(Length(Read(Serialize(Error()))), 0u);
}

TEST(ErrorBytes, EveryTruncationKeepsTheCompletedRecords) {
  ErrorTest::ScopedCLocale locale;
  const std::vector<std::uint8_t> bytes = Serialize(MakeChain(3));
  std::vector<std::size_t> ends;  // where records 1, 2 and 3 end
  // A shorter chain serializes to a prefix of the full one, because records follow one another and
  // nothing in front counts them. The size of the chain with k records is therefore the offset
  // where record k ends.
  for (std::size_t k = 1; k <= 3; ++k) ends.push_back(Serialize(MakeChain(k)).size());
  ASSERT_EQ(ends.back(), bytes.size());

  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    // A record counts once its end byte is included. At length ends[0] one record is expected, at
    // ends[0] - 1 none, and the bytes of a half-read record add nothing to the result.
    std::size_t complete = 0;
    while (complete < ends.size() && ends[complete] <= length) ++complete;
    const Error read = Read(bytes.data(), length);
    ASSERT_EQ(Length(read), complete) << "length " << length;
    EXPECT_EQ(read.GetText(), MakeChain(complete).GetText()) << "length " << length;
  }
}

TEST(ErrorBytes, EverySingleByteCorruptionIsSurvived) {
  ErrorTest::ScopedCLocale locale;
  const Error original = MakeChain(3);
  const std::vector<std::uint8_t> bytes = Serialize(original);
  // The leading 1 is the end of the version byte, so ends[r] is where record r ends and ends[r -
  // 1] is where it starts.
  std::vector<std::size_t> ends = {1};
  for (std::size_t k = 1; k <= 3; ++k) ends.push_back(Serialize(MakeChain(k)).size());

  for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
    // An offset equal to ends[1] is the first byte of record 2, hence the <= in the loop. Offset
    // 0, the version byte, counts as record 1, so nothing is expected to survive damage there.
    std::size_t record = 1;  // the record the damaged byte belongs to
    while (ends[record] <= offset) ++record;
    for (int value = 0; value < 256; ++value) {
      if (value == bytes[offset]) continue;
      std::vector<std::uint8_t> damaged = bytes;
      damaged[offset] = static_cast<std::uint8_t>(value);
      const Error read = Read(damaged);
      // Everything before the damaged record reads back unchanged.
      Error a = original, b = read;
      // Only the records in front are compared. The damaged one may be dropped or may read as
      // another valid record, for instance when just a digit of its code changes.
      for (std::size_t i = 1; i < record; ++i, a = a.Reason(), b = b.Reason()) {
        ASSERT_NE(b.Head(), nullptr) << "offset " << offset << " value " << value;
        ASSERT_EQ(b.Code(), a.Code());
        ASSERT_EQ(b.Message(), a.Message());
      }
      // Whatever came out is a usable chain: the text walks every lookup.
      (void)read.GetText();
    }
  }
}

struct ReadCase {
  const char* label;
  Bytes bytes;
  std::size_t records;
};

// Leaves out the version byte in front and the end byte behind, so that a case can add parameters,
// join several records or omit the end on purpose.
Bytes Record(std::uint32_t code, std::string_view text = "t") {
  return Bytes().U32(code).U64(0x99).Str(text);
}
// front is taken by value and extended, so the caller's bytes stay as they were.
Bytes With(Bytes front, const Bytes& back) {
  return front.Raw(back.Data().data(), back.Data().size());
}
Bytes Valid() { return With(Bytes().U8(1), Record(5).Module().U8(0)); }

class ReaderInput : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReaderInput, ReadsTheRecordsItCanComplete) {
  const Error read = Read(GetParam().bytes.Data());
  EXPECT_EQ(Length(read), GetParam().records);
  (void)read.GetText();
}

// "TwelveBytes" has 11 bytes after the version and "ElevenTrailingBytes" has 11 after a good
// record. Both stop one short of the 12 that the code and site id need. In the two-record cases
// damage in the second record leaves the first one standing, so the count is 1 and not 0. A zero
// code is refused in either place, since zero means success.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ReaderInput,
    ::testing::Values(
        ReadCase{"Nothing", Bytes(), 0}, ReadCase{"VersionOnly", Bytes().U8(1), 0},
        ReadCase{"TwelveBytes", Bytes().U8(1).U32(5).U32(0).U8(0).U8(0).U8(0), 0},
        ReadCase{"WrongVersion", With(Bytes().U8(2), Record(5).Module().U8(0)), 0},
        ReadCase{"FirstCodeZero", With(Bytes().U8(1), Record(0).Module().U8(0)), 0},
        ReadCase{"MinimalRecord", With(Bytes().U8(1), Record(5).U8(0)), 1},
        ReadCase{"NoEndOfRecord", With(Bytes().U8(1), Record(5).Module()), 0},
        ReadCase{"TextWithoutNul", Bytes().U8(1).U32(5).U64(1).U8('a'), 0},
        ReadCase{"MalformedUtf8Text", With(Bytes().U8(1), Record(5, "\xC3").U8(0)), 0},
        ReadCase{"MalformedWideValue",
                 With(Bytes().U8(1), Record(5).Str("w").U8('W').Str("\xFF").U8(0)), 0},
        ReadCase{"UnknownTag", With(Bytes().U8(1), Record(5).Str("x").U8('Q').Str("v").U8(0)), 0},
        ReadCase{"ShortNumber", With(Bytes().U8(1), Record(5).Str("n").U8('N').U32(1)), 0},
        ReadCase{"NameWithoutTag", With(Bytes().U8(1), Record(5).Str("n")), 0},
        ReadCase{"DamagedSecondRecord", With(Valid(), Record(6).Str("x").U8('Q').U8(0)), 1},
        ReadCase{"NextCodeZero", With(Valid(), Record(0).U8(0)), 1},
        ReadCase{"ElevenTrailingBytes", With(Valid(), Bytes().U32(6).U32(0).U8(1).U8(1).U8(1)), 1},
        ReadCase{"TwoRecords", With(Valid(), Record(6).U8(0)), 2},
        // The name list is joined with commas: a comma inside a name would pair later
        // names with the wrong values, so such a record counts as damaged.
        ReadCase{"CommaInName", With(Bytes().U8(1), Record(5).Str("a,b").U8('N').U64(5).U8(0)), 0},
        ReadCase{"CommaInSecondRecordName",
                 With(Valid(), Record(6).Str("user,").U8('A').Str("me").U8(0)), 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ErrorBytes, SiteEntriesAndTypedValues) {
  Bytes input;
  input.U8(1).U32(5).U64(0x99).Str("msg");
  // 0x100000005 keeps its low half, so the line reads back as 5.
  input.Str("$line").U8('N').U64(0x100000005ull);  // truncated to 32 bits
  input.Str("$file").U8('N').U64(1);               // not a site entry: an ordinary number
  input.Str("$func").U8('A').Str("Fn");
  input.Str("a").U8('N').U64(7).U8(0);
  const Error read = Read(input.Data());
  ASSERT_EQ(Length(read), 1u);
  EXPECT_EQ(read.Line(), 5u);
  EXPECT_EQ(read.File(), nullptr);
  EXPECT_STREQ(read.Function(), "Fn");
  // "$line" and "$func" had the expected tags and moved into the site fields, so they are gone
  // from the names. "$file" came as a number and stays in the list in its original place.
  EXPECT_STREQ(read.Names(), "$file,a");
  EXPECT_EQ(read.FindNumber("$file"), 1);
  EXPECT_EQ(read.FindNumber("a"), 7);
  EXPECT_EQ(read.FindNarrow("$module"), nullptr);  // the writer gave none
}

// A name "user,secret" in the byte form would make FindNarrow("user") answer the value of
// "secret"; such a record is refused whole.
TEST(ErrorBytes, ACommaInANameNeverMapsNamesToOtherValues) {
  Bytes input;
  input.U8(1).U32(5).U64(0x99).Str("msg");
  // Joined with commas, the names would read as three while there are only two values, so the
  // first value would answer to "user".
  input.Str("user,secret").U8('A').Str("s3cr3t").Str("secret").U8('A').Str("x").U8(0);
  const Error read = Read(input.Data());
  EXPECT_EQ(read.Head(), nullptr);
  EXPECT_EQ(read.FindNarrow("user"), nullptr);
}

// Records never carry such a name, so the writer never writes one: the parameter is left
// out of the record and the others keep their values.
TEST(ErrorBytes, ARecordLeavesOutAParameterNameWithAComma) {
  const Error made(0x40001, u"m",
                   {ErrorParam::Narrow("user,secret", "s3cr3t"), ErrorParam::Narrow("user", "me")},
                   Site(0x10, nullptr, nullptr, 0));
  // The value goes together with its name. If only the name were dropped, the values would shift
  // and "user" would answer the first one instead of "me".
  EXPECT_STREQ(made.Names(), "user,$module");
  EXPECT_STREQ(made.FindNarrow("user"), "me");
  const Error read = Read(Serialize(made));
  ASSERT_EQ(Length(read), 1u);
  EXPECT_STREQ(read.FindNarrow("user"), "me");
  EXPECT_EQ(Serialize(made), Serialize(read));
}

TEST(InternSiteString, OneCopyPerText) {
  std::string a = "core/intern/one", b = "core/intern/one";
  const char* first = Common::InternSiteString(a.c_str());
  // The table returns its own copy and not the argument, so overwriting a below leaves the
  // interned text intact.
  EXPECT_NE(first, a.c_str());
  EXPECT_STREQ(first, "core/intern/one");
  a = "overwritten";
  // b has the same text at another address, so a match here shows that the lookup goes by content.
  EXPECT_EQ(Common::InternSiteString(b.c_str()), first);
  EXPECT_NE(Common::InternSiteString("core/intern/two"), first);
  EXPECT_EQ(Common::InternSiteString(nullptr), nullptr);

  // The vector is sized before the threads start and each thread writes only its own slot, so the
  // slots need no lock. The race under test is the one on inserting the same new text.
  std::vector<const char*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&seen, t] {
      for (int i = 0; i < 200; ++i) seen[t] = Common::InternSiteString("core/intern/threads");
    });
  // The slots may be read only after the joins, which make the threads' writes visible here.
  for (auto& thread : threads) thread.join();
  for (const char* p : seen) EXPECT_EQ(p, seen[0]);
}

}  // namespace
