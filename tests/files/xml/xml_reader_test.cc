/*
 * Runs LoadXml over small documents and checks either the tree it builds, in Dump's form, or the
 * line and column where it gives up. The two tables repeat each document for every read size in
 * kPieces, and the result may not depend on it. Single tests then cover what a table cannot state:
 * the partial tree after a failure, the replaced holder, the nesting limit, errors kept by the
 * file, and tokens far longer than usual.
 */
#include <gtest/gtest.h>

#include "xml_test_util.h"

namespace {

// Every document is read whole and in pieces of 1, 2 and 7 bytes, so that each
// token also straddles the reader's refills.
constexpr std::uint64_t kPieces[] = {~0ull, 1, 2, 7};

struct TreeCase {
  const char* name;
  std::string document;
  std::string tree;
};

class XmlReaderTree : public testing::TestWithParam<TreeCase> {};

// LoadString makes a new file for each piece size, so no position or error carries over between
// passes.
TEST_P(XmlReaderTree, BuildsTheTreeWithFoldedWhiteSpace) {
  for (std::uint64_t piece : kPieces) {
    LoadResult r = LoadString(GetParam().document, piece);
    ASSERT_TRUE(r.ok) << "piece " << piece << " at " << r.line << ":" << r.column;
    EXPECT_EQ(Dump(*r.root), GetParam().tree) << "piece " << piece;
  }
}

// White space at the edges of an element vanishes, but between two children it folds to one space.
// An inner xml:space='default' does not end an inherited preserve. In LookaheadUnderChildFlag the
// three spaces after p survive because p preserves, although r does not; the next case, without
// the attribute, folds them. &#x1F600; becomes two UTF-16 units: 0xF600 above 0x10000 splits into
// 0x3D and 0x200, giving d83d and de00.
INSTANTIATE_TEST_SUITE_P(
    Documents, XmlReaderTree,
    testing::Values(
        TreeCase{"RunsFoldToOneSpace", "<r>  a   b  </r>", R"(r("a b"))"},
        TreeCase{"ValueFolds", "<r a='  x   y '/>", R"(r[a=x y](""))"},
        TreeCase{"SpaceBetweenChildren", "<r><a/>  <b/></r>", R"(r("" a("") " " b("") ""))"},
        TreeCase{"IndentationVanishes", "<r>\r\n\t<a/>\r\n</r>", R"(r("" a("") ""))"},
        TreeCase{"Preserve", "<r xml:space=\"preserve\">  a\r\n b </r>",
                 R"(r[xml:space=preserve]("  a\r\n b "))"},
        TreeCase{"PreserveIsInherited",
                 "<r xml:space='preserve'><c xml:space='default'> x </c></r>",
                 R"(r[xml:space=preserve]("" c[xml:space=default](" x ") ""))"},
        TreeCase{"LookaheadUnderChildFlag", "<r><p xml:space=\"preserve\"/>   <q/></r>",
                 R"(r("" p[xml:space=preserve]("") "   " q("") ""))"},
        TreeCase{"NoLookaheadPreserve", "<r><p/>   <q/></r>", R"(r("" p("") " " q("") ""))"},
        TreeCase{"CdataDropsCr", "<r><![CDATA[a\r\nb]]></r>", R"(r("a\nb"))"},
        TreeCase{"SpaceBeforeCdataAtStart", "<r> <![CDATA[x]]></r>", R"(r("x"))"},
        TreeCase{"SpaceBeforeCdataAfterData", "<r>a <![CDATA[x]]></r>", R"(r("a x"))"},
        TreeCase{"CdataKeepsMarkup", "<r><![CDATA[<&] ]]]></r>", R"(r("<&] ]"))"},
        TreeCase{"References", "<r>&#65;&#x42;&#x1F600;&lt;&gt;&amp;&apos;&quot;</r>",
                 R"(r("AB\u{d83d}\u{de00}<>&'""))"},
        TreeCase{"NulReference", "<r>x&#0;y</r>", R"(r("x\u{0}y"))"},
        TreeCase{"MarkupEndsAreData", "<r>a]]>b>c</r>", R"(r("a]]>b>c"))"},
        TreeCase{"Utf8", "<r>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</r>",
                 R"(r("\u{e9}\u{20ac}\u{d83d}\u{de00}"))"},
        TreeCase{"CommentsAreTransparent", "<r>a <!-- c --> b<!----></r>", R"(r("a b"))"},
        TreeCase{"AfterRoot", "<r/><!-- c --><?pi x?>", R"(r(""))"},
        TreeCase{"EndInsideCommentAfterRoot", "<r/><!-- c", R"(r(""))"},
        TreeCase{"Prolog",
                 "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                 "<!DOCTYPE r SYSTEM \"r.dtd\">\r\n<!-- c -->\r\n<r/>\r\n",
                 R"(r(""))"},
        TreeCase{"MixedContent", "<r>a<b>c</b>d</r>", R"(r("a" b("c") "d"))"},
        TreeCase{"Names", "<a:b x.y-z=\"1\" _q='2'></a:b >", R"(a:b[_q=2,x.y-z=1](""))"},
        TreeCase{"SpacesAroundEquals", "<r a = \"1\"\tb=\n'\"2\"' />", R"(r[a=1,b="2"](""))"},
        TreeCase{"ValueReferences", "<r a=\"&quot;1&quot; &amp; &#x20;\"/>", R"(r[a="1" &  ](""))"},
        TreeCase{"EndTagDropsPendingSpace", "<r><a>x </a> </r>", R"(r("" a("x") ""))"},
        TreeCase{"LineBreakAfterPreservingRoot", "<r xml:space='preserve'> x </r>\r\n",
                 R"(r[xml:space=preserve](" x "))"}),
    [](const auto& info) { return info.param.name; });

// Line and column count from 1 and name the place where the last token began, not where the
// document became hopeless.
struct ErrorCase {
  const char* name;
  std::string document;
  std::int32_t line;
  std::int32_t column;
};

class XmlReaderError : public testing::TestWithParam<ErrorCase> {};

// A position that shifted with the piece size would mean that a refill disturbs the counting, so
// the piece is part of each message.
TEST_P(XmlReaderError, FailsAtTheLastTokenScanned) {
  for (std::uint64_t piece : kPieces) {
    LoadResult r = LoadString(GetParam().document, piece);
    EXPECT_FALSE(r.ok) << "piece " << piece;
    EXPECT_EQ(r.line, GetParam().line) << "piece " << piece;
    EXPECT_EQ(r.column, GetParam().column) << "piece " << piece;
  }
}

// In the duplicate case column 10 is the second name, not its value. A tab in column 1 moves to
// column 9, so <r> covers 9 to 11 and the reference starts at 12. The three bytes of a byte order
// mark count as columns, hence 4. CR LF is one line break. A document that ends too early is
// reported just past its last byte: "<r></r" has six, so column 7. NulInContent passes its length,
// 8, because the literal would otherwise end at the NUL. A raw NUL fails here, while the reference
// &#0; is accepted in the tree table.
INSTANTIATE_TEST_SUITE_P(
    Documents, XmlReaderError,
    testing::Values(
        ErrorCase{"EmptyFile", "", 1, 1}, ErrorCase{"OnlyByteOrderMark", "\xEF\xBB\xBF", 1, 4},
        ErrorCase{"MismatchedEndTag", "<r></R>", 1, 4},
        ErrorCase{"DuplicateAttribute", "<r a='1' a='2'/>", 1, 10},
        ErrorCase{"AttributeWithoutValue", "<r a/>", 1, 5},
        ErrorCase{"UnquotedValue", "<r a=1/>", 1, 5},
        ErrorCase{"LessThanInValue", "<r a=\"<\"/>", 1, 7},
        ErrorCase{"InternalSubset", "<r><!DOCTYPE x [ ]></r>", 1, 16},
        ErrorCase{"JunkAfterRoot", "<r/>junk", 1, 5}, ErrorCase{"SecondRoot", "<r></r><r/>", 1, 8},
        ErrorCase{"EndInsideCommentInRoot", "<r><!-- c", 1, 10},
        ErrorCase{"EndInsideRoot", "<r>", 1, 4}, ErrorCase{"EndInsideEndTag", "<r></r", 1, 7},
        ErrorCase{"NonCharacter", "<r>\xEF\xBF\xBE</r>", 1, 4},
        ErrorCase{"BadByteInsideRun", "<r>ab\xEF\xBF\xBE</r>", 1, 6},
        ErrorCase{"Overlong", "<r>a\xC0\xAF</r>", 1, 5},
        ErrorCase{"Surrogate", "<r>\xED\xA0\x80</r>", 1, 4},
        ErrorCase{"ReferenceTooLarge", "<r>&#x110000;</r>", 1, 4},
        ErrorCase{"UpperCaseHexMark", "<r>&#X41;</r>", 1, 4},
        ErrorCase{"ReferenceWithoutDigits", "<r>&#;</r>", 1, 4},
        ErrorCase{"UnknownEntity", "<r>&nbsp;</r>", 1, 4},
        ErrorCase{"EntityWithoutSemicolon", "<r>&amp</r>", 1, 4},
        ErrorCase{"TabMovesToNextStop", "\t<r>&bad;</r>", 1, 12},
        ErrorCase{"SecondLineAfterCrLf", "<r>\r\n  &x;</r>", 2, 3},
        ErrorCase{"ControlCharacter", "<r>\x01</r>", 1, 4},
        ErrorCase{"NulInContent", std::string("<r>\0</r>", 8), 1, 4},
        ErrorCase{"ControlInCdata", "<r><![CDATA[a\x01]]></r>", 1, 14},
        ErrorCase{"ControlInComment", "<r><!-- \x02 --></r>", 1, 9},
        ErrorCase{"EndTagFirst", "</r>", 1, 1}, ErrorCase{"TextBeforeRoot", "text<r/>", 1, 1},
        ErrorCase{"DigitAfterLessThan", "<1/>", 1, 1},
        ErrorCase{"BadMarkupInContent", "<r><!x></r>", 1, 4}),
    [](const auto& info) { return info.param.name; });

// The wrong end tag arrives while a is still open. What was read stays linked and keeps one text
// more than children at every level, so Dump can walk it.
TEST(XmlReader, KeepsThePartialTreeOnFailure) {
  LoadResult r = LoadString("<r><a x='1'><b/></c></r>");
  EXPECT_FALSE(r.ok);
  ASSERT_NE(r.root, nullptr);
  EXPECT_EQ(Dump(*r.root), R"(r("" a[x=1]("" b("") "") ""))");
}

// A successful load also sets the position: six characters read leave column 7.
TEST(XmlReader, ReplacesATreeAlreadyInTheHolder) {
  MemoryTestFile file("<new/>");
  std::unique_ptr<XmlTag> root = std::make_unique<XmlTag>("old");
  std::int32_t line = 0, column = 0;
  ASSERT_TRUE(LoadXml(root, file, line, column));
  EXPECT_EQ(root->Name, "new");
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 7);  // the end of the document
}

// The first 1000 start tags take three columns each, so the one refused begins at 3 * 1000 + 1 =
// 3001.
TEST(XmlReader, NestingIsBoundedAtAThousandLevels) {
  auto nested = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      open += "<d>";
      close += "</d>";
    }
    return open + close;
  };
  EXPECT_TRUE(LoadString(nested(1000)).ok);
  LoadResult r = LoadString(nested(1001));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.line, 1);
  EXPECT_EQ(r.column, 3001);  // the start tag that goes too deep
}

TEST(XmlReader, AReadErrorKeptByTheFileFailsTheLoad) {
  // The text has 17 bytes. With 17 the root is already closed when the error comes in place of the
  // normal end of file; with 10 the first read still delivers ten bytes and the next one fails.
  // Both must fail the load, and the file's own code must remain.
  for (std::uint64_t failAt : {17ull, 10ull}) {  // after the whole text, and inside it
    MemoryTestFile file("<r>0123456789</r>");
    file.failReadAt_ = failAt;
    std::unique_ptr<XmlTag> root;
    std::int32_t line = 0, column = 0;
    EXPECT_FALSE(LoadXml(root, file, line, column)) << failAt;
    EXPECT_EQ(file.LastError().Code(), 0x40001u);
  }
}

// The value, the text and the comment are each tens of thousands of bytes long, so the reader must
// grow or carry over its buffer without losing the start of a token. The comment is made of
// hyphens only, which also shows that double hyphens inside it are accepted.
TEST(XmlReader, TokensLongerThanOneReadArriveWhole) {
  const std::string text(100000, 'x');
  const std::string value(70000, 'v');
  std::string document = "<r a='" + value + "'>";
  for (int i = 0; i < 3000; ++i) document += "<item n='" + std::to_string(i) + "'/>";
  document += text + "<!--" + std::string(50000, '-') + "--></r>";
  LoadResult r = LoadString(document);
  ASSERT_TRUE(r.ok) << r.line << ":" << r.column;
  EXPECT_EQ(r.root->GetAttributeA("a", ""), value);
  ASSERT_EQ(r.root->Children.size(), 3000u);
  EXPECT_EQ(r.root->Children[2999]->GetAttributeUInt("n", 0), 2999u);
  // The comment leaves no trace, so the long run is the text after the last child.
  EXPECT_EQ(r.root->Text.back().size(), text.size());
}

}  // namespace
