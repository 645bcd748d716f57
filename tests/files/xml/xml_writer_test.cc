/*
 * Compares what SaveXml writes byte for byte and then reads it back, because the exact escapes
 * matter only in that they undo what the reader does to white space and line breaks. Trees come
 * from LoadString or are built by hand, and SaveString collects the output. The later tests look
 * at the file itself: short writes, errors already present, flushes and the flags that choose the
 * form.
 */
#include <gtest/gtest.h>

#include "xml_test_util.h"

namespace {

const std::string kBom = "\xEF\xBB\xBF";
// Text output uses CR LF for line ends, here and after the root element.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";

// r name="x" holding k (a="1", one leaf v with text 5) and an empty e.
std::unique_ptr<XmlTag> ExampleTree() {
  LoadResult r = LoadString("<r name='x'><k a='1'><v>5</v></k><e/></r>");
  EXPECT_TRUE(r.ok);
  // The root is a member of r, not a local variable, so it would not be moved without the explicit
  // std::move.
  return std::move(r.root);
}

// The text of leaf v stays on the tag's own line, since a line break there would become part of
// what is read. Elements without content get a space before the slash only in this form.
TEST(XmlWriter, IndentedExampleByteForByte) {
  EXPECT_EQ(SaveString(*ExampleTree(), kXmlIndent | kXmlByteOrderMark),
            kBom + kDeclaration +
                "<r name=\"x\">\r\n\t<k a=\"1\">\r\n\t\t<v>5</v>\r\n\t</k>\r\n\t<e />\r\n</r>\r\n");
}

TEST(XmlWriter, CompactExampleByteForByte) {
  EXPECT_EQ(SaveString(*ExampleTree(), 0),
            kDeclaration + "<r name=\"x\"><k a=\"1\"><v>5</v></k><e/></r>\r\n");
  EXPECT_EQ(SaveString(*ExampleTree(), kXmlNoDeclaration),
            "<r name=\"x\"><k a=\"1\"><v>5</v></k><e/></r>\r\n");
}

// The root is laid out differently from a nested leaf: its tags stay on separate lines even when
// it is empty, and its text gets a line of its own.
TEST(XmlWriter, IndentedRootWithoutChildren) {
  XmlTag root("r");
  EXPECT_EQ(SaveString(root, kXmlIndent | kXmlNoDeclaration), "<r>\r\n</r>\r\n");
  root.Text[0] = u"t";
  EXPECT_EQ(SaveString(root, kXmlIndent | kXmlNoDeclaration), "<r>\r\n\tt\r\n</r>\r\n");
}

// Serves both the text and the attribute tests; written is the escaped part alone, without the
// tags or quotes around it.
struct EscapeCase {
  const char* name;
  Common::String text;
  std::string written;
};

class XmlWriterText : public testing::TestWithParam<EscapeCase> {};

TEST_P(XmlWriterText, LeafTextIsEscapedAndReadsBackUnchanged) {
  XmlTag root("r");
  root.Text[0] = GetParam().text;
  const std::string saved = SaveString(root, kXmlNoDeclaration);
  // An empty text leaves no content, so the element closes itself and the expected string has
  // another shape.
  const std::string expected =
      GetParam().written.empty() ? "<r/>\r\n" : "<r>" + GetParam().written + "</r>\r\n";
  EXPECT_EQ(saved, expected);
  LoadResult back = LoadString(saved);
  ASSERT_TRUE(back.ok);
  // Visible turns lone surrogates and control characters into ASCII, so a mismatch can be printed.
  EXPECT_EQ(Visible(back.root->Text[0]), Visible(GetParam().text));
}

// The reader folds runs of spaces, so every second space of a run is written as &#32;, as are
// spaces at the edges. A line feed selects CDATA, where it becomes CR LF and the reader drops the
// CR again. CDATA is not possible when the text holds a CR of its own, which would be lost, or
// "]]>", which would end it, or a control character, which needs a reference. Those texts use
// references: 0xD800 is 55296.
INSTANTIATE_TEST_SUITE_P(
    Texts, XmlWriterText,
    testing::Values(EscapeCase{"SecondSpaceOfRun", u"a  b", "a &#32;b"},
                    EscapeCase{"ThreeSpaces", u"a   b", "a &#32; b"},
                    EscapeCase{"LeadingSpace", u" x", "&#32;x"},
                    EscapeCase{"TrailingSpace", u"x ", "x&#32;"},
                    EscapeCase{"SingleSpace", u" ", "&#32;"},
                    EscapeCase{"MultiLineAsCdata", u"a\nb", "<![CDATA[a\r\nb]]>"},
                    EscapeCase{"TabInCdata", u"\tx\ny", "<![CDATA[\tx\r\ny]]>"},
                    EscapeCase{"CrLfAsReferences", u"a\r\nb", "a&#13;&#10;b"},
                    EscapeCase{"CdataEndFallsBack", u"a\n]]>", "a&#10;]]>"},
                    EscapeCase{"ControlFallsBack", u"a\n\x01", "a&#10;&#1;"},
                    EscapeCase{"LoneSurrogate", Common::String(1, char16_t(0xD800)), "&#55296;"},
                    EscapeCase{"NonCharacter", Common::String(1, char16_t(0xFFFE)), "&#65534;"},
                    EscapeCase{"Markup", u"<&>\"'", "&lt;&amp;>\"'"},
                    EscapeCase{"SurrogatePair", u"\U0001F600", "\xF0\x9F\x98\x80"},
                    EscapeCase{"TwoByteAndThreeByte", u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
                    EscapeCase{"Empty", u"", ""}),
    [](const auto& info) { return info.param.name; });

class XmlWriterAttribute : public testing::TestWithParam<EscapeCase> {};

// An empty value is still written as a="". The default "?" on the way back tells an attribute that
// is empty from one that is missing.
TEST_P(XmlWriterAttribute, ValueIsEscapedAndReadsBackUnchanged) {
  XmlTag root("r");
  root.SetAttribute("a", GetParam().text);
  const std::string saved = SaveString(root, kXmlNoDeclaration);
  EXPECT_EQ(saved, "<r a=\"" + GetParam().written + "\"/>\r\n");
  LoadResult back = LoadString(saved);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(Visible(back.root->GetAttribute("a", u"?")), Visible(GetParam().text));
}

// A value cannot hold CDATA, so its line feed has to be a reference; double quotes are escaped
// because they delimit the value.
INSTANTIATE_TEST_SUITE_P(Values, XmlWriterAttribute,
                         testing::Values(EscapeCase{"Quotes", u"say \"hi\"", "say &quot;hi&quot;"},
                                         EscapeCase{"LineFeedNeverCdata", u"a\nb", "a&#10;b"},
                                         EscapeCase{"EdgeSpaces", u" x ", "&#32;x&#32;"},
                                         EscapeCase{"Markup", u"<&>'", "&lt;&amp;>'"},
                                         EscapeCase{"Empty", u"", ""}),
                         [](const auto& info) { return info.param.name; });

// The reloaded tree is given separately because it may differ from the first one: indenting adds
// white space that the reader keeps as a space.
struct RoundTripCase {
  const char* name;
  std::string document;  // loaded to make the first tree
  unsigned flags;
  std::string reloaded;  // the tree read back from the first save
};

class XmlRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// What must hold is stability: the tree may change in the first save, but saving it again may not
// change a byte.
TEST_P(XmlRoundTrip, SaveLoadSaveGivesTheSameBytes) {
  LoadResult first = LoadString(GetParam().document);
  ASSERT_TRUE(first.ok);
  const std::string saved = SaveString(*first.root, GetParam().flags);
  LoadResult second = LoadString(saved);
  ASSERT_TRUE(second.ok) << Visible(Common::String(saved.begin(), saved.end()));
  EXPECT_EQ(Dump(*second.root), GetParam().reloaded);
  EXPECT_EQ(SaveString(*second.root, GetParam().flags), saved);
}

constexpr unsigned kEveryCaller = kXmlIndent | kXmlByteOrderMark;

// In the indented form "hello" gets line breaks on both sides, which fold into " hello ", and
// siblings gain a " " between them. The compact form adds nothing, so "hello" and " c" come back
// as they were.
INSTANTIATE_TEST_SUITE_P(
    Documents, XmlRoundTrip,
    testing::Values(RoundTripCase{"TextBetweenChildrenIndented", "<r><a/>hello<b/></r>",
                                  kEveryCaller, R"(r("" a("") " hello " b("") ""))"},
                    RoundTripCase{"TextBetweenChildrenCompact", "<r><a/>hello<b/></r>", 0,
                                  R"(r("" a("") "hello" b("") ""))"},
                    RoundTripCase{"Example", "<r name='x'><k a='1'><v>5</v></k><e/></r>",
                                  kEveryCaller,
                                  R"(r[name=x]("" k[a=1]("" v("5") "") " " e("") ""))"},
                    RoundTripCase{"EdgeSpacesIndented", "<r>a <b/> c<d/></r>", kEveryCaller,
                                  R"(r("a " b("") " c " d("") ""))"},
                    RoundTripCase{"EdgeSpacesCompact", "<r>a <b/> c<d/></r>", 0,
                                  R"(r("a " b("") " c" d("") ""))"},
                    RoundTripCase{"CdataBetweenChildren", "<r><a/><![CDATA[x\ny]]><b/></r>",
                                  kEveryCaller, R"(r("" a("") " x\ny " b("") ""))"},
                    RoundTripCase{"Registry",
                                  "<key name='Software'><key name='Tolvane'>"
                                  "<value name='Path' type='string'>/opt/x &amp; y</value>"
                                  "<value name='Empty' type='string'/>"
                                  "<value name='Lines' type='multi'><![CDATA[a\nb]]></value>"
                                  "</key></key>",
                                  kEveryCaller,
                                  "key[name=Software](\"\" key[name=Tolvane](\"\" "
                                  "value[name=Path,type=string](\"/opt/x & y\") \" \" "
                                  "value[name=Empty,type=string](\"\") \" \" "
                                  "value[name=Lines,type=multi](\"a\\nb\") \"\") \"\")"}),
    [](const auto& info) { return info.param.name; });

// The name "!--" makes the writer emit a comment. References have no meaning there, so the text is
// altered instead of escaped: U+200B goes between two hyphens, the line feed becomes CR LF, and
// the lone surrogate turns into U+FFFD. Attributes are dropped.
TEST(XmlWriter, CommentTagBreaksDoubleDashes) {
  XmlTag root("r");
  auto* comment = new XmlTag("!--");
  comment->Text[0] = u"a--b\n";
  comment->Text[0].push_back(char16_t(0xDC00));
  comment->SetAttribute("ignored", u"1");
  root.InsertChild(root.Text.size(), comment);
  EXPECT_EQ(SaveString(root, kXmlNoDeclaration),
            "<r><!-- a-\xE2\x80\x8B-b\r\n\xEF\xBF\xBD --></r>\r\n");
}

// The mark takes 3 of the 10 bytes, so the output breaks off inside the declaration. The file
// accepts a short count without an error of its own; the writer sets the code and still flushes
// once.
TEST(XmlWriter, ShortWriteSetsDiskFullOnce) {
  MemoryTestFile file;
  file.writeLimit_ = 10;
  SaveXml(ExampleTree(), file, kEveryCaller);
  EXPECT_EQ(file.LastError().Code(), 0x40004u);
  EXPECT_EQ(file.written_.size(), 10u);
  EXPECT_EQ(file.flushes_, 1);
}

// A failed file accepts 0 bytes, which looks just like a full disk, so the writer must not replace
// the code that is already there.
TEST(XmlWriter, AFileAlreadyInErrorKeepsItsOwnError) {
  MemoryTestFile file;
  file.SetLastError(MakeFileError(FileError::kRead, MV_ERROR_SITE("Test")));
  SaveXml(ExampleTree(), file, kEveryCaller);
  EXPECT_EQ(file.LastError().Code(), 0x40001u);
  EXPECT_TRUE(file.written_.empty());
}

TEST(XmlWriter, EmptyHolderWritesNothingAndDoesNotFlush) {
  MemoryTestFile file;
  std::unique_ptr<XmlTag> empty;
  SaveXml(empty, file, kEveryCaller);
  EXPECT_TRUE(file.written_.empty());
  EXPECT_EQ(file.flushes_, 0);
  // The same file then takes a real tree, which shows that the flush count of 0 came from the
  // empty holder.
  SaveXml(ExampleTree(), file, kEveryCaller);
  EXPECT_EQ(file.flushes_, 1);
}

// The first check pins the version that is written, the second that indentation and byte order
// mark change nothing in the binary form.
TEST(XmlWriter, BinaryFlagIgnoresTheTextFlags) {
  const std::string binary = SaveString(*ExampleTree(), kXmlBinary | kEveryCaller);
  EXPECT_EQ(binary.substr(0, 6), std::string("BXML\x01\x01", 6));
  EXPECT_EQ(binary, SaveString(*ExampleTree(), kXmlBinary));
}

TEST(XmlWriter, TreeWithMissingTextsIsWrittenWithEmptyOnes) {
  XmlTag root("r");
  root.Children.push_back(new XmlTag("a"));  // breaks the invariant: one text for one child
  // InsertChild would set the link and add the second text; pushing directly bypasses both. The
  // writer must treat the missing Text[1] as empty and not index past the end.
  root.Children.back()->Parent = &root;
  EXPECT_EQ(SaveString(root, kXmlNoDeclaration), "<r><a/></r>\r\n");
}

}  // namespace
