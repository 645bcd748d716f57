/*
 * Pins the binary XML form from the bottom up: single varints, whole documents byte for byte,
 * malformed input, then trips from text to binary and back. Documents usually pass through
 * LoadString or SaveString, and the resulting tree is compared in Dump's one-line form. Tests that
 * need the error code build a MemoryTestFile themselves, because the helpers discard theirs. A
 * failed load is visible in three separate places, the return value, the code left in the file and
 * the assertion report, and the tables check them separately.
 */
#include "files/xml/binary_xml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/diag/safe_assert.h"
#include "files/xml/binary_xml_impl.h"
#include "support/assert_recorder.h"
#include "xml_test_util.h"

namespace {

// Builds the string one byte at a time, so zero bytes survive; a std::string made from a plain
// literal would end at the first of them.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// The document of root r with a="1" and one child r, both with empty texts.
const std::string kGolden =
    "BXML\x01\x01" + Bytes({0x00, 0x01, 0x72, 0x01, 0x01, 0x01, 0x61, 0x01, 0x31, 0x02, 0x00, 0x00,
                            0x00, 0x01, 0x00, 0x00});

struct VarintCase {
  std::uint32_t value;
  std::string bytes;
};

class BinaryXmlVarint : public testing::TestWithParam<VarintCase> {};

// Calls the reader's varint method directly, without a document around it; the events object is
// there only because the constructor takes one.
TEST_P(BinaryXmlVarint, WritesAndReadsSevenBitGroups) {
  std::string written;
  WriteVarint(written, GetParam().value);
  EXPECT_EQ(written, GetParam().bytes);

  MemoryTestFile file(GetParam().bytes);
  xml_reader_interface events;
  xml_reader_binary_old reader(file, events);
  std::uint32_t value = 0;
  ASSERT_TRUE(reader.ReadVarint(value));
  EXPECT_EQ(value, GetParam().value);
}

// 127 is the last value that fits one byte. 300 is 2 * 128 + 44, so the low group comes first as
// 44 + 0x80 = 0xAC, then 0x02. The largest value fills four groups (28 bits) and leaves four bits,
// hence the final 0x0F.
INSTANTIATE_TEST_SUITE_P(
    Values, BinaryXmlVarint,
    testing::Values(VarintCase{0, Bytes({0x00})}, VarintCase{127, Bytes({0x7F})},
                    VarintCase{128, Bytes({0x80, 0x01})}, VarintCase{300, Bytes({0xAC, 0x02})},
                    VarintCase{4294967295u, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})}));

// Five groups of seven bits already cover 32 bits, so a continuation bit on the fifth byte is an
// error even though a terminating byte follows.
TEST(BinaryXml, VarintsLongerThanFiveBytesAreCorrupt) {
  MemoryTestFile file(Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}));
  xml_reader_interface events;
  xml_reader_binary_old reader(file, events);
  std::uint32_t value = 0;
  EXPECT_FALSE(reader.ReadVarint(value));
  EXPECT_EQ(file.LastError().Code(), 0x4000Du);
}

// The child has the same name as the root, and 0x72 occurs only once in the expected bytes: a
// repeated name is referred to, not spelled again.
TEST(BinaryXml, WritesTheGoldenDocument) {
  XmlTag root("r");
  root.SetAttribute("a", u"1");
  root.InsertChild(root.Text.size(), new XmlTag("r"));
  EXPECT_EQ(SaveString(root, kXmlBinary), kGolden);
}

TEST(BinaryXml, ReadsTheGoldenDocumentThroughLoadXml) {
  // The second pass delivers one byte per Read, so each item longer than a byte is split across
  // reads.
  for (std::uint64_t piece : {~0ull, 1ull}) {
    LoadResult r = LoadString(kGolden, piece);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(Dump(*r.root), R"(r[a=1]("" r("") ""))");
    // Dump does not show parent links, so this one is checked apart.
    EXPECT_EQ(r.root->Children[0]->Parent, r.root.get());
  }
}

struct BadCase {
  const char* name;
  std::string bytes;
  std::uint32_t code;  // the error left in the file (0: none)
};

class BinaryXmlBad : public testing::TestWithParam<BadCase> {};

// A code of 0 means that the load fails and yet leaves no error in the file, so a caller has to
// test the return value and not LastError alone.
TEST_P(BinaryXmlBad, FailsTheLoad) {
  MemoryTestFile file(GetParam().bytes);
  std::unique_ptr<XmlTag> root;
  std::int32_t line = 0, column = 0;
  EXPECT_FALSE(LoadXml(root, file, line, column));
  EXPECT_EQ(file.LastError().Code(), GetParam().code);
}

// The root and 1000 nested children make 1001 levels, none of them closed. The expected code is
// 0x4000D and not the 0x40002 of a document that ends early, so the depth limit must act before
// the data runs out.
const std::string kDeep = [] {
  std::string doc = "BXML\x01\x01" + Bytes({0x00, 0x01, 0x64, 0x00, 0x02, 0x00});
  for (int i = 0; i < 1000; ++i) doc += Bytes({0x00, 0x00, 0x02, 0x00});
  return doc;
}();

// substr(6) drops the signature and the two bytes after it, leaving the golden body behind a
// different version. HugeLengthInTinyFile claims 4294967295 bytes and supplies one; it has to end
// like a truncated file.
INSTANTIATE_TEST_SUITE_P(
    Documents, BinaryXmlBad,
    testing::Values(BadCase{"UnknownVersion", "BXML\x03\x01" + kGolden.substr(6), 0},
                    BadCase{"NoVersion", "BXML", 0x40002},
                    BadCase{"EndsInsideElement", kGolden.substr(0, kGolden.size() - 3), 0x40002},
                    BadCase{"TextCountZero",
                            "BXML\x01\x01" + Bytes({0x00, 0x01, 0x72, 0x00, 0x00, 0x00}), 0x4000D},
                    BadCase{"HugeLengthInTinyFile",
                            "BXML\x01\x01" + Bytes({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x72}),
                            0x40002},
                    BadCase{"LongVarint",
                            "BXML\x01\x01" + Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}),
                            0x4000D},
                    BadCase{"TooDeep", kDeep, 0x4000D},
                    BadCase{"Version2WithoutRoot", "BXML\x02\x01" + Bytes({0x00}), 0}),
    [](const auto& info) { return info.param.name; });

struct CheckCase {
  const char* name;
  std::string bytes;
  bool loads;
  const char* report;
};

class BinaryXmlCheck : public testing::TestWithParam<CheckCase> {};

// The recorder must exist before the load to catch what is reported during it. A report does not
// imply failure: the odd attribute length is reported and the document still loads.
TEST_P(BinaryXmlCheck, MalformedCountsAreReportedThroughTheAssertionFacility) {
  test_support::AssertRecorder recorder;
  LoadResult r = LoadString(GetParam().bytes);
  EXPECT_EQ(r.ok, GetParam().loads);
  EXPECT_THAT(recorder.Reports(), testing::Contains(testing::HasSubstr(GetParam().report)));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, BinaryXmlCheck,
    testing::Values(
        CheckCase{"TextCountZero", "BXML\x01\x01" + Bytes({0x00, 0x01, 0x72, 0x00, 0x00, 0x00}),
                  false, "Assertion failed: textCount,"},
        // attribute k with L = 3: the low bit is set, the one byte "v" is read all the same
        CheckCase{
            "OddAttributeLength",
            "BXML\x02\x01" + Bytes({0x01, 0x01, 'r', 0x02, 0x01, 'k', 0x03, 'v', 0x00, 0x00, 0x00}),
            true, "Assertion failed: (textLength & 1) == 0,"}),
    [](const auto& info) { return info.param.name; });

// The cut falls inside the child, after the root's name and attribute were read. A non-null root
// is therefore no sign of success.
TEST(BinaryXml, TruncatedFileLeavesThePartialTree) {
  LoadResult r = LoadString(kGolden.substr(0, kGolden.size() - 3));
  EXPECT_FALSE(r.ok);
  ASSERT_NE(r.root, nullptr);
  EXPECT_EQ(r.root->Name, "r");
  EXPECT_EQ(r.root->GetAttributeA("a", ""), "1");
}

TEST(BinaryXml, Version2NarrowTextLeavesTheTextEmpty) {
  // root name 1 = "r", no attributes, text item L=5 (two narrow bytes), end of content.
  const std::string doc = "BXML\x02\x01" + Bytes({0x01, 0x01, 0x72, 0x00, 0x05, 0x41, 0x42, 0x00});
  // L = 5 is 2 * 2 + 1: the low bit marks narrow text and the rest gives two bytes. They must be
  // consumed though they are not kept, or 0x41 would be taken for the next item.
  LoadResult r = LoadString(doc);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Dump(*r.root), R"(r(""))");
}

TEST(BinaryXml, Version2ElementsAttributesAndTexts) {
  // <r k="v">t1<c/>t2</r>: name 1 = r, attr name 2 = k, L = 2 ("v"), text L = 4 ("t1"),
  // child name 3 = c with no attributes, empty text, end; text "t2"; end.
  const std::string doc =
      "BXML\x02\x01" + Bytes({0x01, 0x01, 'r',  0x02, 0x01, 'k',  0x02, 'v',  0x00, 0x04, 't',
                              '1',  0x03, 0x01, 'c',  0x00, 0x00, 0x00, 0x04, 't',  '2',  0x00});
  // Version 2 numbers names from 1 and ends its lists with 0x00, where version 1 states counts in
  // advance.
  LoadResult r = LoadString(doc);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Dump(*r.root), R"(r[k=v]("t1" c("") "t2"))");
}

TEST(BinaryXml, TextStopsAtTheFirstNul) {
  XmlTag root("r");
  // The explicit length 5 puts the NUL inside the string; without it the constructor would already
  // stop at "ab".
  root.Text[0] = Common::String(u"ab\0cd", 5);
  LoadResult r = LoadString(SaveString(root, kXmlBinary));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.root->Text[0], u"ab");
}

// The surplus sits in a child, so the root is met first; the empty output shows that nothing
// reaches the file until the whole tree is encoded.
TEST(BinaryXml, MoreThan255AttributesFailTheWholeWrite) {
  XmlTag root("r");
  auto* child = new XmlTag("c");
  for (int i = 0; i < 256; ++i) child->SetAttribute("a" + std::to_string(i), u"v");
  root.InsertChild(root.Text.size(), child);
  MemoryTestFile file;
  EXPECT_FALSE(WriteBinaryXml(root, file));
  EXPECT_EQ(file.LastError().Code(), 0x4000Eu);
  EXPECT_TRUE(file.written_.empty());
  child->Attributes.erase("a0");  // 255 fit
  // A second file is needed, since the first keeps its error and would refuse all writes.
  MemoryTestFile fits;
  EXPECT_TRUE(WriteBinaryXml(root, fits));
}

// Five bytes do not even hold the signature and version bytes. MemoryTestFile only reports a short
// count, so the code must come from the writer.
TEST(BinaryXml, ShortWriteSetsDiskFull) {
  MemoryTestFile file;
  file.writeLimit_ = 5;
  XmlTag root("r");
  EXPECT_FALSE(WriteBinaryXml(root, file));
  EXPECT_EQ(file.LastError().Code(), 0x40004u);
}

// Text -> binary -> text: the tree survives the binary form unchanged.
TEST(BinaryXml, TextAndBinaryFormsCarryTheSameTree) {
  const std::string text =
      "<reg a='\xC3\xA9' b='  spaced  out '><k n='1'>v1</k> mid <k n='2'><![CDATA[x\ny]]></k>"
      "<k n='3' xml:space='preserve'>  p  </k><e/>tail</reg>";
  LoadResult fromText = LoadString(text);
  ASSERT_TRUE(fromText.ok);
  const std::string binary = SaveString(*fromText.root, kXmlBinary);
  LoadResult fromBinary = LoadString(binary);
  ASSERT_TRUE(fromBinary.ok);
  EXPECT_EQ(Dump(*fromBinary.root), Dump(*fromText.root));
  EXPECT_EQ(SaveString(*fromBinary.root, kXmlIndent | kXmlByteOrderMark),
            SaveString(*fromText.root, kXmlIndent | kXmlByteOrderMark));
  // Equal bytes also prove that the order of names and attributes is stable across a reload.
  EXPECT_EQ(SaveString(*fromBinary.root, kXmlBinary), binary);
}

}  // namespace
