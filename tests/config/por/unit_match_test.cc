// Pattern matching: every matcher of the pattern-name table, the shape of composite
// patterns, and the errors of unusable patterns, as one table.
#include "config/por/unit_match.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "config/por/por_errors.h"
#include "config/por/por_test_units.h"
#include "config/por/unit_patterns.h"

namespace {

using namespace por_test;

// The expected failure of a match: code, message and raising site.
struct Raised {
  // Code, full message and function name must all be equal, so a reworded error needs its row
  // changed too.
  std::uint32_t code;
  const char16_t* message;
  const char* function;
  std::uint32_t line;  // 0: not looked at
};

// One row of the table. Source and pattern are functions that build units, not units, so the row
// can be copied by the parameter generator and each test works on units of its own.
struct MatchCase {
  // Also becomes the last part of the test's name, so it must be unique within its group and
  // consist of letters and digits.
  const char* name;
  std::function<UnitPtr()> source;
  std::function<UnitPtr()> pattern;
  // Read only while raised is empty.
  bool matches = false;
  // When set, the match has to throw, and a normal return of either result is a test failure.
  std::optional<Raised> raised = std::nullopt;
};

// Expects MatchUnit to return true. The raised member is left out of the initializer and keeps its
// default, no error.
MatchCase Matches(const char* name, std::function<UnitPtr()> source,
                  std::function<UnitPtr()> pattern) {
  return {name, std::move(source), std::move(pattern), true};
}
// Expects a plain false; an exception in such a row fails the test, which keeps "does not match"
// apart from "cannot be used as a pattern".
MatchCase Fails(const char* name, std::function<UnitPtr()> source,
                std::function<UnitPtr()> pattern) {
  return {name, std::move(source), std::move(pattern), false};
}
MatchCase Throws(const char* name, std::function<UnitPtr()> source,
                 std::function<UnitPtr()> pattern, Raised raised) {
  // The false only fills the position before raised and is not checked.
  return {name, std::move(source), std::move(pattern), false, raised};
}

// A pattern: the unit with the condition trait.
UnitPtr If(UnitPtr pattern, const char* condition, UnitPtr argument) {
  // The trait's name selects the matcher and its value is the argument. Calls can be nested, and
  // the inner condition is tested first. The value of the base unit is not compared, but its kind
  // is: U32(0) with EqualValue 3 accepts the source 3, while a nil with AnyValue rejects a string.
  return WithTrait(std::move(pattern), Name::Literal(condition), std::move(argument));
}

UnitPtr Range(UnitPtr from, UnitPtr to) {
  // Between finds its bounds by these exact property names, not by their position.
  return Comp(Prop("From", std::move(from)), Prop("To", std::move(to)));
}

constexpr const char16_t* kStructure = u"POR: Object internal structure mismatch.";
// The last number is compared with the error's Line(), so a change of the reported line has to be
// made here as well.
const Raised kLikeArgument{0xFA000E, kStructure, "ValidateLikePattern", 144};
// This error and the next have the same code, message and function. Only the line tells whether
// the source or the argument was no array, so neither number can be replaced by 0 without losing
// that distinction.
const Raised kSourceNotArray{0xFA000E, kStructure, "HasIntersectionPattern", 264};
const Raised kArgumentNotArray{0xFA000E, kStructure, "HasIntersectionPattern", 267};
const Raised kRelativeArgument{0xFA000E, kStructure, "DirectRelativePattern", 201};
// Bounds that do not fit together have a message of their own but share the code of the structure
// errors, so the code alone does not separate them.
const Raised kRange{0xFA000E, u"POR: Failed to check range inclusion.", "ValidateBetweenPattern",
                    60};

// Holds no state; the groups below differ only in their rows and all run through the single test
// body that follows.
class PatternTable : public testing::TestWithParam<MatchCase> {};

TEST_P(PatternTable, Matches) {
  const MatchCase& c = GetParam();
  // Both units are built before the try block, so an error from a builder cannot pass for the
  // error expected from the match.
  const UnitPtr source = c.source();
  const UnitPtr pattern = c.pattern();
  // Rows without an expected error end here. An exception from the match is not caught on this
  // path and fails the test.
  if (!c.raised) {
    EXPECT_EQ(Por::MatchUnit(*source, *pattern), c.matches);
    return;
  }
  try {
    Por::MatchUnit(*source, *pattern);
    // Reached only if the match returned, whatever its result.
    ADD_FAILURE() << "no error";
  } catch (const Por::ModuleError& error) {
    // Only Por::ModuleError is caught above, so a plain Common::Error would escape and fail the
    // test; the rows thereby fix the type of the error too.
    EXPECT_EQ(error.Code(), c.raised->code);
    EXPECT_EQ(error.Message(), c.raised->message);
    EXPECT_STREQ(error.Function(), c.raised->function);
    // The rows whose error comes from EnsureUnitIsValid are the ones that give 0; the others fix
    // the line as well.
    if (c.raised->line != 0) {
      EXPECT_EQ(error.Line(), c.raised->line);
    }
  }
}

// A bare nil accepts any unit, but a nil carrying a condition accepts only nil. Without
// conditions, kind and value must both agree, so 5 as U32 is not 5 as I32. Traits of the source
// that the pattern does not mention, such as "X", do no harm. A condition name is looked up only
// when its turn comes: with source 4, Greater 9 already fails, so the unknown name after it gives
// no error. Names are case-sensitive, so "like" is unknown.
INSTANTIATE_TEST_SUITE_P(
    Basics, PatternTable,
    testing::Values(
        Matches(
            "BareNilMatchesAString", [] { return Str(u"x"); }, [] { return Nil(); }),
        Matches(
            "BareNilMatchesAComposite", [] { return Comp(); }, [] { return Nil(); }),
        Fails(
            "NilWithAnyValueNotAString", [] { return Str(u"x"); },
            [] { return If(Nil(), "AnyValue", Nil()); }),
        Matches(
            "NilWithAnyValueMatchesNil", [] { return Nil(); },
            [] { return If(Nil(), "AnyValue", Nil()); }),
        Matches(
            "EqualValueWithoutTraits", [] { return U32(5); }, [] { return U32(5); }),
        Fails(
            "DifferentValueWithoutTraits", [] { return U32(5); }, [] { return U32(6); }),
        Fails(
            "KindsDiffer", [] { return U32(5); }, [] { return I32(5); }),
        Fails(
            "UnitThatVisitsNothingAgainstAKind", [] { return Nothing(); }, [] { return U32(5); }),
        Matches(
            "EqualValueTrait", [] { return WithTrait(U32(3), "X", Nil()); },
            [] { return If(U32(0), "EqualValue", U32(3)); }),
        Throws(
            "UnregisteredTraitName", [] { return U32(1); },
            [] { return If(U32(0), "Unknown", Nil()); },
            {0xFA000E, u"POR: Name 'Unknown' of the trait is not registered for pattern.",
             "GetPatternByName", 312}),
        Throws(
            "NamesAreExact", [] { return Str(u"a"); },
            [] { return If(Str(u""), "like", Str(u"a")); },
            {0xFA000E, u"POR: Name 'like' of the trait is not registered for pattern.",
             "GetPatternByName", 312}),
        Fails(
            "TheFirstFailedConditionDecides", [] { return U32(4); },
            [] { return If(If(U32(0), "Greater", U32(9)), "Unknown", Nil()); })),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// Source and argument must be of one kind; otherwise the comparison is false, not an error, so 4
// as U32 is not Greater than 3 as I32. Between includes both bounds: for 1 to 10, the sources 1
// and 10 match while 0 and 11 do not. A source of another kind than the bounds just fails, but
// bounds of two kinds throw. To is looked up before From, so an argument with neither bound is
// reported as lacking 'To'.
INSTANTIATE_TEST_SUITE_P(
    Order, PatternTable,
    testing::Values(
        Matches(
            "GreaterAbove", [] { return U32(4); }, [] { return If(U32(0), "Greater", U32(3)); }),
        Fails(
            "GreaterNotEqual", [] { return U32(3); }, [] { return If(U32(0), "Greater", U32(3)); }),
        Fails(
            "GreaterOtherKind", [] { return U32(4); },
            [] { return If(U32(0), "Greater", I32(3)); }),
        Matches(
            "GreaterEqualAtTheBound", [] { return U32(3); },
            [] { return If(U32(0), "GreaterEqual", U32(3)); }),
        Matches(
            "LessBelow", [] { return Str(u"a"); }, [] { return If(Str(u""), "Less", Str(u"b")); }),
        Fails(
            "LessNotEqual", [] { return Str(u"b"); },
            [] { return If(Str(u""), "Less", Str(u"b")); }),
        Matches(
            "LessEqualAtTheBound", [] { return U32(3); },
            [] { return If(U32(0), "LessEqual", U32(3)); }),
        Fails(
            "LessEqualOtherKind", [] { return U32(3); },
            [] { return If(U32(0), "LessEqual", U64(3)); }),
        Matches(
            "BetweenLowerBound", [] { return U32(1); },
            [] { return If(U32(0), "Between", Range(U32(1), U32(10))); }),
        Matches(
            "BetweenUpperBound", [] { return U32(10); },
            [] { return If(U32(0), "Between", Range(U32(1), U32(10))); }),
        Fails(
            "BetweenBelow", [] { return U32(0); },
            [] { return If(U32(0), "Between", Range(U32(1), U32(10))); }),
        Fails(
            "BetweenAbove", [] { return U32(11); },
            [] { return If(U32(0), "Between", Range(U32(1), U32(10))); }),
        Matches(
            "BetweenBoundsInAMap", [] { return U32(5); },
            [] {
              // Bounds may also come as a map-like array, in either order: with To 9 and From 2,
              // the source 5 lies inside.
              return If(U32(0), "Between",
                        Arr(Pair(Str(u"To"), U32(9)), Pair(Str(u"From"), U32(2))));
            }),
        Fails(
            "BetweenSourceOfAnotherKind", [] { return I32(5); },
            [] { return If(I32(0), "Between", Range(U32(1), U32(10))); }),
        Throws(
            "BetweenBoundsOfTwoKinds", [] { return U32(5); },
            [] { return If(U32(0), "Between", Range(U32(1), Str(u"10"))); }, kRange),
        Throws(
            "BetweenWithoutTo", [] { return U32(5); },
            [] { return If(U32(0), "Between", Comp(Prop("From", U32(1)))); },
            {0xFA0020, u"POR: Element 'To' cannot be found.", "EnsureUnitIsValid", 0}),
        Throws(
            "BetweenWithoutBoundsNamesToFirst", [] { return U32(5); },
            [] { return If(U32(0), "Between", U32(1)); },
            {0xFA0020, u"POR: Element 'To' cannot be found.", "EnsureUnitIsValid", 0}),
        Throws(
            "BetweenWithoutFrom", [] { return U32(5); },
            [] { return If(U32(0), "Between", Comp(Prop("To", U32(1)))); },
            {0xFA0020, u"POR: Element 'From' cannot be found.", "EnsureUnitIsValid", 0})),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// Only with this trait does Like look into an array source, where one matching string is enough
// and elements that are no strings are passed over.
UnitPtr Searchable(UnitPtr array) { return WithTrait(std::move(array), "Searchable", Nil()); }

// Like has to cover the whole text, so "xab" fails against "ab%". A percent sign takes any number
// of characters, even none; an underscore takes exactly one. For "aba" and "%a", stopping at the
// first "a" leaves "ba" over, so the matcher must go on to the last one. The empty pattern is an
// exception and accepts every string. DirectRelative asks whether the source begins with the
// argument: "abcdef" begins with "abc", "ab" does not. For both, a number as source fails and a
// number as argument throws.
INSTANTIATE_TEST_SUITE_P(
    Text, PatternTable,
    testing::Values(Matches(
                        "LikePrefix", [] { return Str(u"abc"); },
                        [] { return If(Str(u""), "Like", Str(u"ab%")); }),
                    Matches(
                        "LikeWildcardTakesNothing", [] { return Str(u"ab"); },
                        [] { return If(Str(u""), "Like", Str(u"ab%")); }),
                    Fails(
                        "LikeWholeText", [] { return Str(u"xab"); },
                        [] { return If(Str(u""), "Like", Str(u"ab%")); }),
                    Matches(
                        "LikeOneCharacter", [] { return Str(u"abc"); },
                        [] { return If(Str(u""), "Like", Str(u"a_c")); }),
                    Fails(
                        "LikeOneCharacterIsOne", [] { return Str(u"ac"); },
                        [] { return If(Str(u""), "Like", Str(u"a_c")); }),
                    Matches(
                        "LikeBacktracks", [] { return Str(u"aba"); },
                        [] { return If(Str(u""), "Like", Str(u"%a")); }),
                    Fails(
                        "LikeNoCaseFolding", [] { return Str(u"ABC"); },
                        [] { return If(Str(u""), "Like", Str(u"abc")); }),
                    Matches(
                        "LikeEmptyMatchesEveryString", [] { return Str(u"anything"); },
                        [] { return If(Str(u""), "Like", Str(u"")); }),
                    Matches(
                        "LikeSearchableArray", [] { return Searchable(Arr(U32(1), Str(u"abc"))); },
                        [] { return If(Arr(), "Like", Str(u"a%")); }),
                    Fails(
                        "LikeSearchableArrayWithoutMatch",
                        [] { return Searchable(Arr(U32(1), Str(u"x"))); },
                        [] { return If(Arr(), "Like", Str(u"a%")); }),
                    Fails(
                        "LikeArrayWithoutSearchable", [] { return Arr(U32(1), Str(u"abc")); },
                        [] { return If(Arr(), "Like", Str(u"a%")); }),
                    Fails(
                        "LikeNumberSource", [] { return U32(1); },
                        [] { return If(U32(0), "Like", Str(u"%")); }),
                    Throws(
                        "LikeNumberArgument", [] { return Str(u"1"); },
                        [] { return If(Str(u""), "Like", U32(1)); }, kLikeArgument),
                    Matches(
                        "DirectRelativeLonger", [] { return Str(u"abcdef"); },
                        [] { return If(Str(u""), "DirectRelative", Str(u"abc")); }),
                    Matches(
                        "DirectRelativeSame", [] { return Str(u"abc"); },
                        [] { return If(Str(u""), "DirectRelative", Str(u"abc")); }),
                    Fails(
                        "DirectRelativeShorter", [] { return Str(u"ab"); },
                        [] { return If(Str(u""), "DirectRelative", Str(u"abc")); }),
                    Matches(
                        "DirectRelativeEmpty", [] { return Str(u"ab"); },
                        [] { return If(Str(u""), "DirectRelative", Str(u"")); }),
                    Fails(
                        "DirectRelativeNumberSource", [] { return U32(1); },
                        [] { return If(U32(0), "DirectRelative", Str(u"")); }),
                    Throws(
                        "DirectRelativeNumberArgument", [] { return Str(u"1"); },
                        [] { return If(Str(u""), "DirectRelative", U32(1)); }, kRelativeArgument)),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// In searches the argument for the source; IncludedInArray searches the source for the argument.
// Both count traits as part of equality, so 2 and 2 with the trait "A" differ, while the two forms
// with Value in their names ignore traits. In with an argument that is no array is simply false,
// but HasIntersection throws if either side is no array. One shared element is enough for it: 1, 2
// and 3, 2 meet in 2, and an empty source meets nothing.
INSTANTIATE_TEST_SUITE_P(
    Arrays, PatternTable,
    testing::Values(
        Matches(
            "In", [] { return U32(2); }, [] { return If(U32(0), "In", Arr(U32(1), U32(2))); }),
        Fails(
            "InComparesTraits", [] { return U32(2); },
            [] { return If(U32(0), "In", Arr(WithTrait(U32(2), "A", Nil()))); }),
        Fails(
            "InOfNoArray", [] { return U32(2); }, [] { return If(U32(0), "In", U32(2)); }),
        Matches(
            "ValueInIgnoresTraits", [] { return U32(2); },
            [] { return If(U32(0), "ValueIn", Arr(WithTrait(U32(2), "A", Nil()))); }),
        Matches(
            "IncludedInArray", [] { return Arr(U32(1), U32(2)); },
            [] { return If(Arr(), "IncludedInArray", U32(2)); }),
        Fails(
            "IncludedInArrayComparesTraits", [] { return Arr(WithTrait(U32(2), "A", Nil())); },
            [] { return If(Arr(), "IncludedInArray", U32(2)); }),
        Matches(
            "ValueIncludedInArray", [] { return Arr(WithTrait(U32(2), "A", Nil())); },
            [] { return If(Arr(), "ValueIncludedInArray", U32(2)); }),
        Matches(
            "HasIntersection", [] { return Arr(U32(1), U32(2)); },
            [] { return If(Arr(), "HasIntersection", Arr(U32(3), U32(2))); }),
        Fails(
            "HasIntersectionDisjoint", [] { return Arr(U32(1), U32(2)); },
            [] { return If(Arr(), "HasIntersection", Arr(U32(3))); }),
        Fails(
            "HasIntersectionEmptySource", [] { return Arr(); },
            [] { return If(Arr(), "HasIntersection", Arr(U32(3))); }),
        Throws(
            "HasIntersectionOnANumber", [] { return U32(1); },
            [] { return If(U32(0), "HasIntersection", Arr(U32(1))); }, kSourceNotArray),
        Throws(
            "HasIntersectionWithANumber", [] { return Arr(U32(1)); },
            [] { return If(Arr(), "HasIntersection", U32(1)); }, kArgumentNotArray)),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// Alternatives: Greater than 5, or Less than 2.
UnitPtr OutsideTwoToFive() {
  // Each alternative is a whole pattern with its own condition. The source 6 passes the first and
  // 1 the second, while 3 passes neither; 2 and 5 would fail too, as both comparisons are strict.
  return If(U32(0), "Or", Arr(If(U32(0), "Greater", U32(5)), If(U32(0), "Less", U32(2))));
}

// Or without usable alternatives sets no limit: an empty array accepts the source, and so does an
// argument that is no array, even though 7 is not equal to 1. Not reverses the result of matching
// its argument as a full pattern, so 3 passes Not 4 and fails Not 3. AnyValue holds for 3, hence
// its reverse fails.
INSTANTIATE_TEST_SUITE_P(
    Logic, PatternTable,
    testing::Values(
        Matches(
            "OrEmptyMatchesAnything", [] { return U32(1); },
            [] { return If(U32(0), "Or", Arr()); }),
        Matches(
            "OrOfNoArrayMatchesAnything", [] { return U32(1); },
            [] { return If(U32(0), "Or", U32(7)); }),
        Matches(
            "OrFirstAlternative", [] { return U32(6); }, OutsideTwoToFive),
        Matches(
            "OrSecondAlternative", [] { return U32(1); }, OutsideTwoToFive),
        Fails(
            "OrNoAlternative", [] { return U32(3); }, OutsideTwoToFive),
        Fails(
            "NotOfAnyValue", [] { return U32(3); },
            [] { return If(U32(0), "Not", If(U32(0), "AnyValue", Nil())); }),
        Matches(
            "NotOfAnotherValue", [] { return U32(3); }, [] { return If(U32(0), "Not", U32(4)); }),
        Fails(
            "NotOfTheValue", [] { return U32(3); }, [] { return If(U32(0), "Not", U32(3)); })),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// Makes the source for the key conditions. Its number is fixed at 1 while the patterns below use
// 0, which shows that only the trait decides the match.
UnitPtr Keyed(const char* trait, UnitPtr value) {
  return WithTrait(U32(1), Name::Literal(trait), std::move(value));
}

// Each condition reads the source's trait of the same name and compares that trait's value with
// the argument. A missing trait is a failed match and no error, and a PrimaryKey trait does not
// serve for ForeignKey even with an equal value. AnyValue as the argument asks only that the trait
// is there: the nil that carries it accepts the string "db" here, although the same pattern
// rejects a string when matched directly.
INSTANTIATE_TEST_SUITE_P(
    Keys, PatternTable,
    testing::Values(Matches(
                        "SourceWithValue", [] { return Keyed("Source", Str(u"db")); },
                        [] { return If(U32(0), "Source", Str(u"db")); }),
                    Fails(
                        "SourceWithOtherValue", [] { return Keyed("Source", Str(u"db")); },
                        [] { return If(U32(0), "Source", Str(u"x")); }),
                    Matches(
                        "SourceAnyValue", [] { return Keyed("Source", Str(u"db")); },
                        [] { return If(U32(0), "Source", If(Nil(), "AnyValue", Nil())); }),
                    Fails(
                        "SourceAnyValueWithoutSource", [] { return Keyed("Other", Str(u"db")); },
                        [] { return If(U32(0), "Source", If(Nil(), "AnyValue", Nil())); }),
                    Matches(
                        "PrimaryKey", [] { return Keyed("PrimaryKey", U64(7)); },
                        [] { return If(U32(0), "PrimaryKey", U64(7)); }),
                    Fails(
                        "PrimaryKeyOtherValue", [] { return Keyed("PrimaryKey", U64(7)); },
                        [] { return If(U32(0), "PrimaryKey", U64(8)); }),
                    Matches(
                        "ForeignKey", [] { return Keyed("ForeignKey", Str(u"k")); },
                        [] { return If(U32(0), "ForeignKey", Str(u"k")); }),
                    Fails(
                        "ForeignKeyIsNoPrimaryKey", [] { return Keyed("PrimaryKey", Str(u"k")); },
                        [] { return If(U32(0), "ForeignKey", Str(u"k")); }),
                    Matches(
                        "Is", [] { return Keyed("Is", Str(u"Type")); },
                        [] { return If(U32(0), "Is", Str(u"Type")); }),
                    Fails(
                        "IsOtherType", [] { return Keyed("Is", Str(u"Type")); },
                        [] { return If(U32(0), "Is", Str(u"Other")); })),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// A composite pattern names the properties it needs: each must be in the source and match, while
// further source properties are ignored, so an empty pattern accepts a composite that has some.
// Property values are patterns themselves, so conditions and the bare nil work inside them too. A
// source that is a number fails without an error. Conditions on the composite do not replace its
// shape: in the last row the trait agrees, but "a" is 2 where 1 is asked for.
INSTANTIATE_TEST_SUITE_P(
    Composites, PatternTable,
    testing::Values(
        Matches(
            "PropertiesTheSourceHas", [] { return Comp(Prop("a", U32(1)), Prop("b", U32(2))); },
            [] { return Comp(Prop("a", U32(1))); }),
        Fails(
            "PropertyTheSourceLacks", [] { return Comp(Prop("b", U32(2))); },
            [] { return Comp(Prop("a", U32(1))); }),
        Fails(
            "PropertyValueDiffers", [] { return Comp(Prop("a", U32(2))); },
            [] { return Comp(Prop("a", U32(1))); }),
        Matches(
            "EmptyCompositePattern", [] { return Comp(Prop("a", U32(2))); }, [] { return Comp(); }),
        Fails(
            "CompositePatternOnANumber", [] { return U32(1); },
            [] { return Comp(Prop("a", U32(1))); }),
        Matches(
            "NestedConditions",
            [] { return Comp(Prop("a", U32(2)), Prop("s", Str(u"host.example"))); },
            [] {
              // Both properties must pass: 2 is greater than 1, and "host.example" ends in
              // ".example". In the next row "a" is 1, which the strict comparison rejects.
              return Comp(Prop("a", If(U32(0), "Greater", U32(1))),
                          Prop("s", If(Str(u""), "Like", Str(u"%.example"))));
            }),
        Fails(
            "NestedConditionFails", [] { return Comp(Prop("a", U32(1))); },
            [] { return Comp(Prop("a", If(U32(0), "Greater", U32(1)))); }),
        Matches(
            "BareNilPropertyMatchesAnyValue", [] { return Comp(Prop("a", Str(u"x"))); },
            [] { return Comp(Prop("a", Nil())); }),
        Matches(
            "TraitsAndShape", [] { return WithTrait(Comp(Prop("a", U32(1))), "Is", Str(u"T")); },
            [] { return If(Comp(Prop("a", U32(1))), "Is", Str(u"T")); }),
        Fails(
            "TraitsHoldShapeFails",
            [] { return WithTrait(Comp(Prop("a", U32(2))), "Is", Str(u"T")); },
            [] { return If(Comp(Prop("a", U32(1))), "Is", Str(u"T")); })),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// The matchers can be called directly, source first.
TEST(Matchers, TakeSourceThenArgument) {
  // Swapping the operands turns the result: in the next call the argument is a plain number, which
  // contains nothing.
  EXPECT_TRUE(Por::InPattern(*U32(2), *Arr(U32(2))));
  EXPECT_FALSE(Por::InPattern(*Arr(U32(2)), *U32(2)));
  // Neither operand gives a visitor anything to read, so the result cannot depend on a value in
  // either.
  EXPECT_TRUE(Por::AnyValuePattern(*Nothing(), *Nothing()));
  // A validator looks at the argument alone and reports an unusable one by throwing, so a plain
  // return means it was accepted.
  EXPECT_NO_THROW(Por::ValidateLikePattern(*Str(u"x")));
  // The bounds need only agree with each other in kind; no source takes part in this check.
  EXPECT_NO_THROW(Por::ValidateBetweenPattern(*Range(I8(1), I8(2))));
}

TEST(ArrayHelpers, SizesElementsAndMembership) {
  const UnitPtr array = Arr(U32(1), WithTrait(U32(2), "A", Nil()), U32(2));
  EXPECT_EQ(Por::GetArraySize(*array), 3u);
  // A unit that is no array has size 0, so a loop over its elements runs zero times and needs no
  // check of the kind first.
  EXPECT_EQ(Por::GetArraySize(*U32(1)), 0u);
  // An index past the end, here 5 in an array of 3, gives null and not an error; callers must test
  // the pointer before using it.
  EXPECT_EQ(Por::GetArrayElement(*array, 5), nullptr);
  EXPECT_EQ(Por::GetArrayElement(*U32(1), 0), nullptr);
  ASSERT_NE(Por::GetArrayElement(*array, 1), nullptr);
  // Here traits count, and the element at index 1 has both the value and the trait of the unit
  // looked for.
  EXPECT_TRUE(Por::ArrayIncludesUnit(*array, *WithTrait(U32(2), "A", Nil())));
  EXPECT_FALSE(Por::ArrayIncludesUnit(*Arr(U32(1)), *U32(2)));
  EXPECT_FALSE(Por::ArrayIncludesUnit(*U32(2), *U32(2)));  // not an array
  // The same element value is found without its trait, because this variant compares values only.
  EXPECT_TRUE(Por::ArrayIncludesValue(*Arr(WithTrait(U32(2), "A", Nil())), *U32(2)));
}

// Membership stops at the first equal element.
TEST(ArrayHelpers, StopAtTheFirstEqualElement) {
  // Two equal units make the answer true wherever the search ends, so the result alone could not
  // show that it ended early.
  UnitPtr first = U32(2);
  UnitPtr second = U32(2);
  // Taken before the unit is moved into the array, which owns it from then on and keeps this
  // pointer valid.
  TestUnit* second_seen = second.get();
  const UnitPtr array = Arr(std::move(first), std::move(second));
  // Read after the array is built, so visits made during construction do not count.
  const int before = second_seen->accepts;
  EXPECT_TRUE(Por::ArrayIncludesValue(*array, *U32(2)));
  // An unchanged counter is the evidence that the search did not visit the second unit.
  EXPECT_EQ(second_seen->accepts, before);
}

}  // namespace
