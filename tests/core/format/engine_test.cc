// The shared placeholder engine over Common::String, driven by small test
// policies: the whole-pattern scan as another family would use it, and the
// one-index-per-call rewriting scan with a "simple" and a "choice" subformat
// whose empty matching text does not end the choice.
#include "core/format/pattern_engine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/format/choice_reader.h"
#include "core/text/parse.h"

namespace {

using FormatEngine::Fields;

// Text arguments, indexes read with ParseNumber, one subformat "upper".
struct TextPolicy {
  using Text = Common::String;
  using Argument = Common::String;
  // Goes up once for each type other than "upper" and reaches the test through policy_out.
  int unknown_types = 0;

  // Maps a field to an argument position. Text that is no number and an index at or above count
  // both give -1, on which the engine copies the placeholder unchanged, as "{x}" and "{2}" show
  // below.
  std::int64_t ResolveIndex(const Common::String& field, std::int64_t count) {
    std::uint64_t index = 0;
    if (!ParseNumber(index, field.c_str(), 10) || index >= static_cast<std::uint64_t>(count)) {
      return -1;
    }
    return static_cast<std::int64_t>(index);
  }
  void FormatDefault(const Common::String& argument, Common::String& out, Fields<Text>&) {
    out += argument;
  }
  // Blanks around the type are removed before the comparison, so " upper " is accepted, while the
  // style keeps its blanks. "{0, upper ,!}" with "abc" gives "ABC" and then the style "!".
  void FormatNamed(const Common::String& argument, Common::String& out, Fields<Text>& fields) {
    FormatEngine::TrimBlanks(fields[FormatEngine::kTypeField]);
    if (fields[FormatEngine::kTypeField] != u"upper") {
      ++unknown_types;
      return;
    }
    // Only a to z are changed: "a" is 97 and becomes 65, "A". Other characters pass through.
    for (char16_t c : argument) out += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    out += fields[FormatEngine::kStyleField];
  }
};

// An empty argument list is allowed; the count of 0 then makes no index resolvable.
Common::String Expand(const Common::String& pattern, const std::vector<Common::String>& args,
                      TextPolicy* policy_out = nullptr) {
  TextPolicy policy;
  Common::String out;
  FormatEngine::Expand(policy, out, pattern, args.data(), static_cast<std::int64_t>(args.size()));
  if (policy_out != nullptr) *policy_out = policy;
  return out;
}

TEST(EngineExpandTest, WorksOverCommonString) {
  EXPECT_EQ(Expand(u"{1}{0}", {u"a", u"b"}), u"ba");
  EXPECT_EQ(Expand(u"{2}", {u"a", u"b"}), u"{2}");
  EXPECT_EQ(Expand(u"{x}", {u"a"}), u"{x}");
  EXPECT_EQ(Expand(u"{ 1 }", {u"a", u"b"}), u"b");
  EXPECT_EQ(Expand(u"a,b}c", {}), u"a,b}c");
  EXPECT_EQ(Expand(u"\uF800{0}\uF800", {u"a"}), u"{0}");
  EXPECT_EQ(Expand(u"Done {0", {u"a"}), u"0");
  EXPECT_EQ(Expand(u"{0, upper ,!}", {u"abc"}), u"ABC!");
  EXPECT_EQ(Expand(u"{0,upper,{1}}", {u"ab", u"cd"}), u"ABcd");
  TextPolicy policy;
  EXPECT_EQ(Expand(u"[{0,nosuchtype}]", {u"a"}, &policy), u"[]");
  EXPECT_EQ(policy.unknown_types, 1);
}

// The one-argument template family: text arguments, one index per call.
struct RewritePolicy {
  using Argument = Common::String;
  // Counts types that are neither "simple" nor "choice".
  int unknown_types = 0;

  // The comparison covers the low 32 bits, so the field 4294967296, which is 2 to the power of 32,
  // matches index 0.
  bool IndexMatches(const Common::String& field, std::int32_t index) {
    std::uint64_t value = 0;
    return ParseNumber(value, field.c_str(), 10) && static_cast<std::uint32_t>(value) ==
                                                        static_cast<std::uint32_t>(index);
  }

  // An empty text counts as the largest 64-bit value, so an empty argument lies above a limit such
  // as 0 and picks "some" in "0#none|0<some".
  static std::uint64_t Unsigned(const Common::String& text) {
    std::uint64_t value = 0;
    if (text.empty()) return ~std::uint64_t{0};
    ParseNumber(value, text.c_str(), 10);
    return value;
  }

  // The result is empty on entry: a type that adds nothing to it, such as an unknown one, removes
  // the placeholder, and "a{0,nosuchtype}b" becomes "ab".
  void FormatNamed(const Common::String& type, const Common::String& argument,
                   Common::String& result, const Common::String& style) {
    if (type == u"simple") {
      result = argument;
    } else if (type == u"choice") {
      const std::uint64_t value = Unsigned(argument);
      // The callback sees one choice at a time; false moves on to the next, true ends the reading.
      // With "0#|0#x" and the value 0, the first choice matches with no text, so the second is
      // read and adds "x".
      FormatEngine::ReadChoices(style, [&](const Common::String& limit,
                                           const Common::String& relation,
                                           const Common::String& text) {
        const std::uint64_t bound = Unsigned(limit);
        // The sign is that of the value against the limit. A relation is read with the limit on
        // the left: "0<some" matches 5 because 0 is less than 5, which is the order 1.
        const int order = value > bound ? 1 : value < bound ? -1 : 0;
        if (!FormatEngine::RelationMatches(relation, order, [] {})) return false;
        result += text;
        return !text.empty();  // an empty matching text does not end this family's choice
      });
    } else {
      ++unknown_types;
    }
  }
};

struct RewriteCase {
  const char* name;
  std::u16string pattern;
  std::vector<std::u16string> arguments;  // one Rewrite call per argument, index 0 on
  std::u16string result;
};

class EngineRewriteTable : public testing::TestWithParam<RewriteCase> {};

// Runs one call per argument over the same pattern, so placeholders of a higher index survive
// until their turn: "a{1}b{0}" is "a{1}bx" after the first call and "aybx" after the second.
TEST_P(EngineRewriteTable, RewritesInPlace) {
  const RewriteCase& c = GetParam();
  RewritePolicy policy;
  Common::String pattern = c.pattern;
  for (std::size_t i = 0; i < c.arguments.size(); ++i) {
    FormatEngine::Rewrite(policy, pattern, static_cast<std::int32_t>(i), c.arguments[i]);
  }
  EXPECT_EQ(pattern, c.result);
}

// An argument without a placeholder changes nothing, as "more" shows. In the nested row, call 0
// puts 3 into the style and call 1 then chooses "3 items", since 0 is less than 3. A "{0}" that
// comes out of a chosen text stays, because the scan goes on behind the inserted text.
INSTANTIATE_TEST_SUITE_P(
    OneArgument, EngineRewriteTable,
    testing::Values(
        RewriteCase{"Simple", u"Connect to {0}", {u"srv", u"more"}, u"Connect to srv"},
        RewriteCase{"BothPlaceholdersOfTheIndex", u"{0}{0}", {u""}, u""},
        RewriteCase{"OtherIndexStays", u"a{1}b{0}", {u"x"}, u"a{1}bx"},
        RewriteCase{"SecondCall", u"a{1}b{0}", {u"x", u"y"}, u"aybx"},
        RewriteCase{"FourthFieldStaysInTheText", u"{0,simple,s,extra}", {u"v"}, u"vextra}"},
        RewriteCase{"ChoiceZero", u"{0,choice,0#none|0<some}", {u"0"}, u"none"},
        RewriteCase{"ChoiceAbove", u"{0,choice,0#none|0<some}", {u"5"}, u"some"},
        RewriteCase{"EmptyArgumentIsTheLargestValue", u"{0,choice,0#none|0<some}", {u""}, u"some"},
        RewriteCase{"EmptyMatchDoesNotEndTheChoice", u"{0,choice,0#|0#x}", {u"0"}, u"x"},
        RewriteCase{"ChosenTextIsNotScannedAgain", u"{0,choice,0#a|1<{0}}", {u"5"}, u"{0}"},
        RewriteCase{"NestedPlaceholderOfTheIndex", u"{1,choice,0#none|0<{0} items}", {u"3", u"3"},
                    u"3 items"},
        RewriteCase{"NoQuoting", u"\uF800{0}\uF800", {u"a"}, u"\uF800a\uF800"},
        RewriteCase{"UnclosedIndexStopsTheScan", u"x {0", {u"a"}, u"x {0"},
        RewriteCase{"UnknownTypeRemovesThePlaceholder", u"a{0,nosuchtype}b", {u"v"}, u"ab"}),
    [](const auto& info) { return std::string(info.param.name); });

// The pattern is edited in place and not rolled back: when the exception leaves Rewrite, the first
// placeholder has already become "v" and the open one is untouched.
TEST(EngineRewriteTest, TypeFieldRunningToTheEndThrows) {
  RewritePolicy policy;
  Common::String pattern = u"kept {0} then {0,simple";
  EXPECT_THROW(FormatEngine::Rewrite(policy, pattern, 0, Common::String(u"v")), std::out_of_range);
  EXPECT_EQ(pattern, u"kept v then {0,simple");
}

}  // namespace
