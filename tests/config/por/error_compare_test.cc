// The order of error values: codes, reasons, parameter-name lists and parameter values.
#include <gtest/gtest.h>

#include <string>

#include "config/por/por_test_units.h"
#include "config/por/scripted_error.h"
#include "config/por/value_compare.h"

namespace {

using namespace por_test;
using Por::Util::CompareErrors;

// The name list keeps its default "$module" and there are no parameters, so two such errors can
// differ only in their codes.
Common::Error Code(std::uint32_t code) { return ScriptedError({.code = code}); }

// This helper and the two after it fill one slot of a parameter each. The other text slots stay
// empty and the number stays 0, so a case controls which kinds of value a side can answer with.
ScriptedParam WideParam(const char* name, Common::String value) {
  return {.name = name, .wide = std::move(value)};
}
ScriptedParam NarrowParam(const char* name, std::string value) {
  return {.name = name, .narrow = std::move(value)};
}
ScriptedParam NumberParam(const char* name, std::int64_t value) {
  return {.name = name, .number = value};
}

// An error of code 7 with a name list and parameters.
Common::Error Listed(std::optional<std::string> names, std::vector<ScriptedParam> params = {}) {
  // The fixed code 7 and the missing reason make both sides tie on everything that is compared
  // before the name lists. Passing std::nullopt gives a record with no list, which differs from
  // the list "$module".
  return ScriptedError({.code = 7, .names = std::move(names), .params = std::move(params)});
}

struct ErrorCase {
  const char* name;
  Common::Error left;
  Common::Error right;
  int order;
};

class ErrorOrder : public testing::TestWithParam<ErrorCase> {};

// The result is compared exactly, so CompareErrors must return -1, 0 or 1 and not just a sign.
// Swapping the sides must negate it; a rule that favours one side would pass the first check and
// fail the second.
TEST_P(ErrorOrder, ComparesAndReverses) {
  const ErrorCase& c = GetParam();
  EXPECT_EQ(CompareErrors(c.left, c.right), c.order);
  EXPECT_EQ(CompareErrors(c.right, c.left), -c.order);
}

// Codes decide first, as unsigned numbers: 2147483648 sorts after 2147483647, though as a signed
// value it would be negative. Then come the reasons, a missing one counting as code 0, then name
// lists, then parameter values in list order. Code 0 equals success whatever its parameters. The
// text after the last comma of a list is not compared, so "a,b," equals "a,b,c". A present text
// sorts after a missing one, even an empty text against a number. Wide texts compare by length
// first, so "zz" precedes "aaa". Numbers run in reverse: 5 against 7 gives 1.
INSTANTIATE_TEST_SUITE_P(
    Por, ErrorOrder,
    testing::Values(
        ErrorCase{"TwoSuccesses", Common::Error(), Common::Error(), 0},
        ErrorCase{
            "SuccessAndCodeZeroWithParameters", Common::Error(),
            ScriptedError({.code = 0, .names = "code,$module", .params = {NumberParam("code", 3)}}),
            0},
        ErrorCase{"CodesUnsigned", Code(2147483648u), Code(2147483647u), 1},
        ErrorCase{"CodeBeforeSuccess", Common::Error(), Code(1), -1},
        ErrorCase{"ReasonsBeforeParameters",
                  ScriptedError({.code = 9, .names = "z,$module", .params = {NumberParam("z", 1)}},
                                Code(5)),
                  ScriptedError({.code = 9, .names = "a,$module"}, Code(7)), -1},
        ErrorCase{"MissingReasonIsCodeZero", Code(9), ScriptedError({.code = 9}, Code(1)), -1},
        ErrorCase{"ReasonChainsDeep",
                  ScriptedError({.code = 9}, ScriptedError({.code = 8}, Code(2))),
                  ScriptedError({.code = 9}, ScriptedError({.code = 8}, Code(3))), -1},
        ErrorCase{"DeepParametersBeforeShallowOnes",
                  ScriptedError({.code = 9, .names = "a,$module", .params = {NumberParam("a", 1)}},
                                Listed("p,$module", {NumberParam("p", 5)})),
                  ScriptedError({.code = 9, .names = "a,$module", .params = {NumberParam("a", 9)}},
                                Listed("p,$module", {NumberParam("p", 7)})),
                  1},
        ErrorCase{"NamedItemAgainstModuleOnly", Listed("code,$module"), Listed("$module"), 1},
        ErrorCase{"ModuleAnswersTakeNoPart", Listed("$module", {NarrowParam("$module", "one")}),
                  Listed("$module", {NarrowParam("$module", "two")}), 0},
        ErrorCase{"NullListsEqual", Listed(std::nullopt), Listed(std::nullopt), 0},
        ErrorCase{"ListBeforeNoList", Listed(std::nullopt), Listed("$module"), -1},
        ErrorCase{"NamesDecideFirst", Listed("path,$module", {NarrowParam("path", "zzz")}),
                  Listed("status,$module", {NarrowParam("status", "aaa")}), -1},
        ErrorCase{"ShorterNameFirst", Listed("ab,$module"), Listed("abc,$module"), -1},
        ErrorCase{"NamesUpToTheLastComma", Listed("a,b,"), Listed("a,b,c"), 0},
        ErrorCase{"MoreNamedItemsLater", Listed("a,b,$module"), Listed("a,$module"), 1},
        ErrorCase{"WideFewerUnitsFirst", Listed("v,$module", {WideParam("v", u"zz")}),
                  Listed("v,$module", {WideParam("v", u"aaa")}), -1},
        // Stored little-endian: 00 01 against 01 00.
        ErrorCase{"WideStoredBytes", Listed("v,$module", {WideParam("v", u"\u0100")}),
                  Listed("v,$module", {WideParam("v", u"\u0001")}), -1},
        ErrorCase{"WideEqual", Listed("v,$module", {WideParam("v", u"same")}),
                  Listed("v,$module", {WideParam("v", u"same")}), 0},
        ErrorCase{"WideAgainstNarrowOnly", Listed("v,$module", {WideParam("v", u"a")}),
                  Listed("v,$module", {NarrowParam("v", "a")}), 1},
        ErrorCase{"NarrowBytes", Listed("v,$module", {NarrowParam("v", "\x42")}),
                  Listed("v,$module", {NarrowParam("v", "\x61")}), -1},
        ErrorCase{"NarrowUnsigned", Listed("v,$module", {NarrowParam("v", "\xC3")}),
                  Listed("v,$module", {NarrowParam("v", "a")}), 1},
        ErrorCase{"NarrowAgainstNumberOnly", Listed("v,$module", {NarrowParam("v", "")}),
                  Listed("v,$module", {NumberParam("v", 5)}), 1},
        ErrorCase{"NumbersTheOtherWay", Listed("n,$module", {NumberParam("n", 5)}),
                  Listed("n,$module", {NumberParam("n", 7)}), 1},
        ErrorCase{"NumbersTheOtherWayDown", Listed("n,$module", {NumberParam("n", 7)}),
                  Listed("n,$module", {NumberParam("n", 5)}), -1},
        ErrorCase{"NumbersAbsent", Listed("n,$module"), Listed("n,$module"), 0},
        ErrorCase{"SecondParameterDecides",
                  Listed("a,b,$module", {NumberParam("a", 1), NumberParam("b", 1)}),
                  Listed("a,b,$module", {NumberParam("a", 1), NumberParam("b", 2)}), 1}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// Errors of the system's own record kinds compare the same way.
TEST(ErrorOrder, RecordsOfTheSystem) {
  // One site serves all these records, so where an error was raised cannot influence the results.
  const Common::ErrorSite site{};
  const Common::Error path_a(0x40011, u"x", {Common::ErrorParam::Narrow("path", "/a")}, site);
  const Common::Error path_b(0x40011, u"y", {Common::ErrorParam::Narrow("path", "/b")}, site);
  // Code and name lists are equal, so the narrow values decide: "/a" sorts before "/b". The texts
  // "x" and "y" would give the same answer, which is why the message gets its own check below.
  EXPECT_EQ(CompareErrors(path_a, path_b), -1);
  EXPECT_EQ(CompareErrors(path_a, path_a), 0);
  // The message text takes no part.
  const Common::Error text_a(0x40011, u"first", site);
  // Differs from text_a in its message alone.
  const Common::Error text_b(0x40011, u"second", site);
  EXPECT_EQ(CompareErrors(text_a, text_b), 0);
  // Both start as copies of text_a, so the number added by AddPosixError is the only difference: 2
  // against 13 gives 1.
  Common::Error with_errno = text_a;
  Common::AddPosixError(with_errno, 2);
  Common::Error with_other_errno = text_a;
  Common::AddPosixError(with_other_errno, 13);
  EXPECT_EQ(CompareErrors(with_errno, with_other_errno), 1);  // numbers run the other way
}

TEST(ErrorValues, EqualWhenTheOrderIsZero) {
  // Wraps an error in a unit, so the comparison goes through the general value functions, which
  // must reach CompareErrors for this kind.
  const auto error_unit = [](std::int64_t number, const char* module) {
    return Err(Listed("n,$module", {NumberParam("n", number), NarrowParam("$module", module)}));
  };
  EXPECT_FALSE(Por::Util::ValuesEqual(*error_unit(1, "m"), *error_unit(2, "m")));
  // The two differ only in the answer for "$module", which the order leaves out, so they count as
  // equal values.
  EXPECT_TRUE(Por::Util::ValuesEqual(*error_unit(1, "m"), *error_unit(1, "other")));
  // The result keeps the reversed order of numbers: 1 against 2 gives 1.
  EXPECT_EQ(Por::Util::CompareValues(*error_unit(1, "m"), *error_unit(2, "m")), 1);
}

// The chains have equal codes at each level, so the comparison cannot stop early and has to go
// down all 100000 records. One stack frame per record could exhaust the stack.
TEST(ErrorOrder, LongChainsNeedNoDeepRecursion) {
  Common::Error left;
  Common::Error right;
  for (int i = 0; i < 100000; ++i) {
    // The previous chain becomes the reason of a new record, so each pass adds one record at the
    // head.
    left = ScriptedError({.code = 3}, left);
    right = ScriptedError({.code = 3}, right);
  }
  EXPECT_EQ(CompareErrors(left, right), 0);
  // The first 100000 records tie. Then the left side still has a record of code 3 where the right
  // has none, which counts as code 0, so the result is 1.
  EXPECT_EQ(CompareErrors(ScriptedError({.code = 3}, left), right), 1);  // one record longer
}

}  // namespace
