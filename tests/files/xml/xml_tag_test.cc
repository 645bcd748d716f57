/*
 * Exercises XmlTag directly, with trees built by hand and no reader involved. Everything rests on
 * one rule: a tag has one text more than it has children, and Text[i] stands before Children[i].
 * Insertion, removal and copying are checked for keeping that rule and the Parent links. The rest
 * covers attribute conversion, sorted attribute order and the deletion of very deep trees.
 */
#include "files/xml/xml_tag.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Texts = std::vector<Common::String>;

// A tag whose children are empty elements named c0, c1, ... and whose texts are given.
std::unique_ptr<XmlTag> WithTexts(const Texts& texts) {
  auto tag = std::make_unique<XmlTag>("r");
  // Written as i + 1 < size because size() - 1 would wrap around for an empty list.
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
    tag->InsertChild(tag->Text.size(), new XmlTag("c" + std::to_string(i)));
  }
  tag->Text = texts;
  return tag;
}

TEST(XmlTag, NewTagHasOneEmptyTextAndChildAppendAddsAnother) {
  XmlTag tag("r");
  EXPECT_EQ(tag.Text, Texts{u""});
  EXPECT_TRUE(tag.Children.empty());
  EXPECT_EQ(tag.Parent, nullptr);
  auto* child = new XmlTag("c");
  tag.InsertChild(tag.Text.size(), child);
  EXPECT_EQ(tag.Text, (Texts{u"", u""}));
  ASSERT_EQ(tag.Children.size(), 1u);
  EXPECT_EQ(child->Parent, &tag);
}

// The position counts texts, not children: the new empty text becomes Text[1] and x takes child
// index 0. The content is then a, x, c0, b.
TEST(XmlTag, InsertChildPlacesTextAndChildByTextPosition) {
  auto tag = WithTexts({u"a", u"b"});  // a <c0/> b
  tag->InsertChild(1, new XmlTag("x"));
  EXPECT_EQ(tag->Children[0]->Name, "x");  // index max(1 - 1, 0)
  EXPECT_EQ(tag->Text, (Texts{u"a", u"", u"b"}));
  EXPECT_EQ(tag->Children[0]->Parent, tag.get());
}

// Here the position counts children. The content becomes a, c0, an empty text, y, b, c1, c, so b
// now follows y instead of c0.
TEST(XmlTag, InsertChildBeforeMovesTheFormerTextBehindTheNewChild) {
  auto tag = WithTexts({u"a", u"b", u"c"});  // a <c0/> b <c1/> c
  tag->InsertChildBefore(1, new XmlTag("y"));
  ASSERT_EQ(tag->Children.size(), 3u);
  EXPECT_EQ(tag->Children[1]->Name, "y");
  EXPECT_EQ(tag->Children[2]->Name, "c1");
  EXPECT_EQ(tag->Text, (Texts{u"a", u"", u"b", u"c"}));
}

struct UIntCase {
  const char16_t* value;
  std::uint32_t expected;
};

class XmlTagUInt : public testing::TestWithParam<UIntCase> {};

// The default of 99 matches no expected value, which shows that it serves missing attributes only:
// "abc" and the empty value give 0. 4294967296 is 2 to the 32nd, so its low 32 bits are 0, and -1
// wraps to the largest value.
TEST_P(XmlTagUInt, ParsesAsTheCLibraryThenTruncates) {
  XmlTag tag("r");
  tag.SetAttribute("n", GetParam().value);
  EXPECT_EQ(tag.GetAttributeUInt("n", 99), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, XmlTagUInt,
                         testing::Values(UIntCase{u"12abc", 12}, UIntCase{u"abc", 0},
                                         UIntCase{u" 7", 7}, UIntCase{u"-1", 4294967295u},
                                         UIntCase{u"4294967296", 0}, UIntCase{u"+5", 5},
                                         UIntCase{u"", 0}));

TEST(XmlTag, AttributeDefaultsAndNarrowing) {
  XmlTag tag("r");
  EXPECT_EQ(tag.GetAttributeUInt("missing", 42), 42u);
  EXPECT_EQ(tag.GetAttribute("missing", u"d"), u"d");
  EXPECT_EQ(tag.GetAttributeA("missing", "d"), "d");
  tag.SetAttribute("n", u"x\u0141y");
  // Narrowing keeps the low byte of each unit: 0x0141 becomes 0x41, which is "A".
  EXPECT_EQ(tag.GetAttributeA("n", ""), "xAy");
  tag.SetAttribute("n", u"2");
  EXPECT_EQ(tag.GetAttribute("n", u""), u"2");
  tag.SetAttribute("b", u"1");
  tag.SetAttribute("a", u"1");
  tag.SetAttribute("ab", u"1");
  std::vector<std::string> order;
  for (const auto& [name, value] : tag.Attributes) order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "ab", "b", "n"}));
}

struct RemoveCase {
  Texts before;
  std::size_t child;
  Texts after;
};

class XmlTagRemove : public testing::TestWithParam<RemoveCase> {};

// RemoveChild unlinks without deleting, so the caller owns the child afterwards and must free it.
// Its Parent still points to the old tag and must not be relied on.
TEST_P(XmlTagRemove, JoinsTheTextsOnBothSides) {
  auto tag = WithTexts(GetParam().before);
  XmlTag* child = tag->Children[GetParam().child];
  ASSERT_TRUE(tag->RemoveChild(child));
  std::unique_ptr<XmlTag> owned(child);
  EXPECT_EQ(owned->Parent, tag.get());  // left as it was
  EXPECT_EQ(tag->Text, GetParam().after);
  EXPECT_EQ(tag->Children.size() + 1, tag->Text.size());
}

// Only one space remains where two meet. A space left at the start or end of the whole content is
// dropped, as in "a " to "a"; in the last row "a " keeps it because another child follows.
INSTANTIATE_TEST_SUITE_P(
    Joins, XmlTagRemove,
    testing::Values(RemoveCase{{u"a ", u""}, 0, {u"a"}},      // only child, last text empty
                    RemoveCase{{u"a ", u" b"}, 0, {u"a b"}},  // one space of two
                    RemoveCase{{u"", u" b"}, 0, {u"b"}},      // first child
                    RemoveCase{{u"p", u"x", u"", u"q"}, 1, {u"p", u"x", u"q"}},  // middle child
                    RemoveCase{{u"p", u"", u" b", u"q"}, 1, {u"p", u" b", u"q"}},
                    RemoveCase{{u"a ", u"", u"z"}, 0, {u"a ", u"z"}}));  // empty but not last

TEST(XmlTag, RemoveChildOfAnotherTagChangesNothing) {
  auto tag = WithTexts({u"a", u"b"});
  XmlTag stranger("s");
  EXPECT_FALSE(tag->RemoveChild(&stranger));
  EXPECT_EQ(tag->Text, (Texts{u"a", u"b"}));
  EXPECT_EQ(tag->Children.size(), 1u);
  XmlTag empty("e");
  // A tag without children must cope with the search as well.
  EXPECT_FALSE(empty.RemoveChild(&stranger));
}

TEST(XmlTag, DeepCopyIsIndependentAndReparented) {
  auto source = WithTexts({u"a", u"b", u"c"});
  source->Children[1]->InsertChild(1, new XmlTag("g"));
  source->SetAttribute("k", u"v");
  // A non-null parent is needed to show that the copy does not take it over; it is reset right
  // after the copy.
  source->Parent = source.get();  // the copy's top has no parent whatever the source says
  XmlTag copy(*source);
  source->Parent = nullptr;
  EXPECT_EQ(copy.Parent, nullptr);
  ASSERT_EQ(copy.Children.size(), 2u);
  EXPECT_EQ(copy.Children[1]->Parent, &copy);
  EXPECT_EQ(copy.Children[1]->Children[0]->Parent, copy.Children[1]);
  // Changes a grandchild, a text and an attribute of the copy, so sharing at any of these places
  // would show in the source.
  copy.Children[1]->Children[0]->Name = "changed";
  copy.Text[0] = u"changed";
  copy.SetAttribute("k", u"changed");
  EXPECT_EQ(source->Children[1]->Children[0]->Name, "g");
  EXPECT_EQ(source->Text[0], u"a");
  EXPECT_EQ(source->GetAttribute("k", u""), u"v");
}

// With 200000 levels, a destructor that recursed into its children would need a stack frame or
// more for each. Reaching the end is the whole check.
TEST(XmlTag, DeletingAVeryDeepTreeDoesNotExhaustTheStack) {
  auto root = std::make_unique<XmlTag>("r");
  XmlTag* tip = root.get();
  for (int i = 0; i < 200000; ++i) {
    auto* child = new XmlTag("d");
    tip->InsertChild(tip->Text.size(), child);
    tip = child;
  }
  root.reset();
  SUCCEED();
}

}  // namespace
