/*
 * Checks matching of a whole text against a pattern with two caller-chosen wildcards, one for any
 * run of characters, even an empty one, and one for exactly a single character. Most cases sit in
 * a table that uses the percent sign and the underscore.
 */
#include "core/text/wildcard.h"

#include <gtest/gtest.h>

namespace {

struct WildcardCase {
  const char* name;
  const char16_t* text;
  const char16_t* pattern;
  bool matches;
};

class WildcardMatchTest : public testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardMatchTest, LikeWildcards) {
  const WildcardCase& c = GetParam();
  EXPECT_EQ(WildcardMatch(c.text, c.pattern, u'%', u'_'), c.matches);
}

// An empty pattern matches any text, although otherwise the pattern must cover all of it. A run
// must be able to grow after a first fit: in "aba" the pattern %a has to pass the first a to end
// on the last. In the mississippi match the first run is empty and the second takes "issi".
const WildcardCase kWildcardCases[] = {
    {"SuffixAfterRun", u"aba", u"%a", true},
    {"SuffixWhole", u"ba", u"%a", true},
    {"SuffixMissing", u"ab", u"%a", false},
    {"OneInMiddle", u"abc", u"a_c", true},
    {"OneNeedsACharacter", u"ac", u"a_c", false},
    {"ManyMatchesEmpty", u"", u"%", true},
    {"ManyTwiceMatchesEmpty", u"", u"%%", true},
    {"OneNeedsText", u"", u"_", false},
    {"EmptyPatternMatchesAll", u"x", u"", true},
    {"EmptyBoth", u"", u"", true},
    {"Literal", u"abc", u"abc", true},
    {"CaseSensitive", u"abc", u"ABC", false},
    {"TextLeft", u"abcd", u"abc", false},
    {"PatternLeft", u"abc", u"abcd", false},
    {"TrailingMany", u"abc", u"ab%", true},
    {"TrailingManyTwice", u"abc", u"abc%%", true},
    {"Backtracking", u"mississippi", u"m%iss%ppi", true},
    {"BacktrackingFails", u"mississippi", u"m%iss%pi%x", false},
    {"OneBeforeLast", u"aaab", u"%a_b", true},
    {"LastCharacterMismatch", u"aaba", u"%a_b", false},
    {"OneAtEnd", u"aaab", u"%a_", true},
    {"WildcardsInText", u"a%b", u"a%b", true},
    {"NonAscii", u"\u00E9t\u00E9", u"_t_", true},
};
INSTANTIATE_TEST_SUITE_P(Table, WildcardMatchTest, testing::ValuesIn(kWildcardCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WildcardMatch, CallerChoosesTheWildcards) {
  EXPECT_TRUE(WildcardMatch(u"report.txt", u"*.t?t", u'*', u'?'));
  // The percent sign is an ordinary character here, and the text does not start with one.
  EXPECT_FALSE(WildcardMatch(u"report.txt", u"%.txt", u'*', u'?'));
}

}  // namespace
