// The shared placeholder engine over Common::String, driven by small test
// policies: the whole-pattern scan as another family would use it, and the
// one-index-per-call rewriting scan with a policy that shows the fields it
// was handed.
#include "core/format/engine/pattern_engine.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text/parse.h"

namespace {

using FormatEngine::Fields;

// Text arguments, indexes read with ParseNumber, one subformat "upper".
struct TextPolicy {
  using Text = Common::String;
  using Argument = Common::String;
  // Counts the placeholders whose type was not "upper"; a test reads it through the copy that
  // Expand hands out.
  int unknown_types = 0;

  // Returns -1 for a field that is no number or is out of range, and the placeholder then stays in
  // the output as written: "{2}" with two arguments gives "{2}". The range check is made on the
  // unsigned value, before the cast.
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
  // The type is trimmed in place before the comparison, the style is appended as it stands. For
  // "{0,upper,{1}}" with "ab" and "cd" the style arrives already expanded, so the output is "AB"
  // plus "cd".
  void FormatNamed(const Common::String& argument, Common::String& out, Fields<Text>& fields) {
    FormatEngine::TrimBlanks(fields[FormatEngine::kTypeField]);
    if (fields[FormatEngine::kTypeField] != u"upper") {
      ++unknown_types;
      // Nothing is appended, so an unknown type makes the placeholder vanish: "[{0,nosuchtype}]"
      // becomes "[]".
      return;
    }
    for (char16_t c : argument) out += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    out += fields[FormatEngine::kStyleField];
  }
};

// The engine works on a local policy; policy_out receives a copy after the scan, so its counters
// cover this one call.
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
  // U+F800 acts as a quote in this scan: the marks are dropped and the text between them is copied
  // unexpanded.
  EXPECT_EQ(Expand(u"\uF800{0}\uF800", {u"a"}), u"{0}");
  EXPECT_EQ(Expand(u"Done {0", {u"a"}), u"0");
  EXPECT_EQ(Expand(u"{0, upper ,!}", {u"abc"}), u"ABC!");
  EXPECT_EQ(Expand(u"{0,upper,{1}}", {u"ab", u"cd"}), u"ABcd");
  TextPolicy policy;
  EXPECT_EQ(Expand(u"[{0,nosuchtype}]", {u"a"}, &policy), u"[]");
  EXPECT_EQ(policy.unknown_types, 1);
}

// The rewriting scan with a policy that shows what it was handed: every
// placeholder of the index becomes "<type:argument:style>". The subformats of
// the one-argument family itself are tested with that family.
struct RewritePolicy {
  using Argument = Common::String;
  int unclosed_types = 0;

  // The field must hold a number equal to the index of the current call; other placeholders are
  // left for later calls.
  bool IndexMatches(const Common::String& field, std::int32_t index) {
    std::uint64_t value = 0;
    return ParseNumber(value, field.c_str(), 10) && value == static_cast<std::uint64_t>(index);
  }
  // Shows the fields between angle brackets, so a row can tell trimmed from untrimmed text. The
  // engine passes "simple" when the placeholder has no type.
  void FormatNamed(const Common::String& type, const Common::String& argument,
                   Common::String& result, const Common::String& style) {
    result = u"<" + type + u":" + argument + u":" + style + u">";
  }
  // Returns normally, and the engine then ends the scan and leaves the open placeholder in the
  // pattern.
  void ReportUnclosedType() { ++unclosed_types; }
};

struct RewriteCase {
  const char* name;
  std::u16string pattern;
  std::vector<std::u16string> arguments;  // one Rewrite call per argument, index 0 on
  std::u16string result;
};

class EngineRewriteTable : public testing::TestWithParam<RewriteCase> {};

// The calls share one pattern, so a later index sees the text left by the earlier ones. No row may
// report an unclosed type; that case has its own test below.
TEST_P(EngineRewriteTable, RewritesInPlace) {
  const RewriteCase& c = GetParam();
  RewritePolicy policy;
  Common::String pattern = c.pattern;
  for (std::size_t i = 0; i < c.arguments.size(); ++i) {
    FormatEngine::Rewrite(policy, pattern, static_cast<std::int32_t>(i), c.arguments[i]);
  }
  EXPECT_EQ(pattern, c.result);
  EXPECT_EQ(policy.unclosed_types, 0);
}

// In the nested row, call 0 turns "{0}" into "<simple:a:>" inside the style of "{1,...}", and call
// 1 then receives that style complete. With four fields the placeholder ends at the third comma,
// so "extra}" remains as text. Unlike in Expand, U+F800 has no effect here.
INSTANTIATE_TEST_SUITE_P(
    OneArgument, EngineRewriteTable,
    testing::Values(
        RewriteCase{"EmptyTypeIsSimple", u"a {0} b", {u"x"}, u"a <simple:x:> b"},
        RewriteCase{"TypeTrimmedStyleNot", u"{0, t , s }", {u"x"}, u"<t:x: s >"},
        RewriteCase{
            "EveryPlaceholderOfTheIndex", u"{0}{1}{0}", {u"x"}, u"<simple:x:>{1}<simple:x:>"},
        RewriteCase{"FourthFieldStaysInTheText", u"{0,t,s,extra}", {u"v"}, u"<t:v:s>extra}"},
        RewriteCase{"InsertedTextIsNotScannedAgain", u"{0}", {u"{0}"}, u"<simple:{0}:>"},
        RewriteCase{
            "NestedPlaceholderFilledFirst", u"{1,t,({0})}", {u"a", u"b"}, u"<t:b:(<simple:a:>)>"},
        RewriteCase{"BracesNestInFields", u"{0,t,{x,y}}", {u"a"}, u"<t:a:{x,y}>"},
        RewriteCase{"NoQuoting", u"\uF800{0}\uF800", {u"a"}, u"\uF800<simple:a:>\uF800"},
        RewriteCase{"UnclosedIndexStopsTheScan", u"x {0", {u"a"}, u"x {0"},
        RewriteCase{"UnclosedStyleStopsTheScan", u"{0} {0,t,s", {u"a"}, u"<simple:a:> {0,t,s"}),
    [](const auto& info) { return std::string(info.param.name); });

// The placeholder before the open one is still replaced, and the policy is told exactly once.
TEST(EngineRewriteTest, TypeFieldRunningToTheEndStopsTheScan) {
  RewritePolicy policy;
  Common::String pattern = u"kept {0} then {0,simple";
  FormatEngine::Rewrite(policy, pattern, 0, Common::String(u"v"));
  EXPECT_EQ(pattern, u"kept <simple:v:> then {0,simple");
  EXPECT_EQ(policy.unclosed_types, 1);
}

}  // namespace
