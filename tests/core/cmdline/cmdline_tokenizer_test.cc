// The command-line tokenizer in both rule sets: quotes, escapes, doubled quotes and the
// malformed lines.
#include "core/cmdline/cmdline_tokenizer.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/error/error.h"

namespace {

struct Case {
  const char* name;
  int mode;
  const char16_t* line;
  std::vector<Common::String> tokens;
};

std::vector<Common::String> Tokens(const char16_t* line, int mode) {
  std::vector<Common::String> out;
  for (auto t = TokenizeCommandLine(line, mode); t->HasMore(); t->Next())
    out.push_back(t->GetToken());
  return out;
}

class TokenizerTest : public ::testing::TestWithParam<Case> {};

TEST_P(TokenizerTest, Splits) {
  EXPECT_EQ(Tokens(GetParam().line, GetParam().mode), GetParam().tokens) << GetParam().name;
}

const Case kCases[] = {
    {"posix_words_and_quotes", kTokenizePosix, u"a b  'c d' \"e f\"", {u"a", u"b", u"c d", u"e f"}},
    {"posix_escaped_blank", kTokenizePosix, u"a\\ b", {u"a b"}},
    {"posix_escaped_quote_in_dq", kTokenizePosix, u"\"a\\\"b\"", {u"a\"b"}},
    {"posix_backslash_in_dq_before_other", kTokenizePosix, u"\"a\\nb\"", {u"a\\nb"}},
    {"posix_backslash_in_sq", kTokenizePosix, u"'a\\b'", {u"a\\b"}},
    {"posix_dq_in_sq", kTokenizePosix, u"'a\"b'", {u"a\"b"}},
    {"posix_sq_in_dq", kTokenizePosix, u"\"a'b\"", {u"a'b"}},
    {"posix_empty_quotes", kTokenizePosix, u"\"\"", {u""}},
    {"posix_empty_quotes_between", kTokenizePosix, u"a '' b", {u"a", u"", u"b"}},
    {"posix_doubled_quote", kTokenizePosix, u"\"a\"\"b\"", {u"a\"b"}},
    {"posix_stretch_inside_word", kTokenizePosix, u"x\"a b\"y z", {u"xa by", u"z"}},
    {"posix_shell_quoted_apostrophe", kTokenizePosix, u"'it'\\''s'", {u"it's"}},
    {"posix_tabs", kTokenizePosix, u"\ta\tb\t", {u"a", u"b"}},
    {"posix_blanks_only", kTokenizePosix, u"   ", {}},
    {"posix_empty", kTokenizePosix, u"", {}},
    {"windows_pairs_before_quote", kTokenizeWindows, u"a\\\\\"b c\"", {u"a\\b c"}},
    {"windows_odd_run_before_quote", kTokenizeWindows, u"a\\\\\\\"b", {u"a\\\"b"}},
    {"windows_backslash_alone", kTokenizeWindows, u"a\\b", {u"a\\b"}},
    {"windows_trailing_backslash", kTokenizeWindows, u"a\\", {u"a\\"}},
    {"windows_single_quotes_literal", kTokenizeWindows, u"'x y'", {u"'x", u"y'"}},
    {"windows_doubled_quote", kTokenizeWindows, u"\"a\"\"b\"", {u"a\"b"}},
};

INSTANTIATE_TEST_SUITE_P(Lines, TokenizerTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  int mode;
  const char16_t* line;
  const char* function;
};

class MalformedLineTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(MalformedLineTest, ThrowsCode10) {
  try {
    TokenizeCommandLine(GetParam().line, GetParam().mode);
    FAIL() << "no error";
  } catch (const Common::Error& e) {
    EXPECT_EQ(e.Code(), 10u);
    EXPECT_STREQ(e.Function(), GetParam().function);
    EXPECT_STREQ(e.File(), "core/common/cmdline_tokenizer");
    EXPECT_EQ(e.Message(), u"Failed to parse command line.");
  }
}

const BadCase kBadCases[] = {
    {"posix_trailing_backslash", kTokenizePosix, u"a b\\", "Get"},
    {"posix_open_double_quote", kTokenizePosix, u"a \"b c", "ReadUntilQuote"},
    {"posix_open_single_quote", kTokenizePosix, u"'b", "ReadUntilQuote"},
    {"posix_backslash_ends_dq", kTokenizePosix, u"\"b\\", "ReadUntilQuote"},
    {"windows_open_quote", kTokenizeWindows, u"\"a", "ReadUntilQuote"},
};

INSTANTIATE_TEST_SUITE_P(Lines, MalformedLineTest, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
