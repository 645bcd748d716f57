// The token analyzer: splitting at separators (empty pieces kept, the
// longest token first), the escape string, the order of the writer's
// events and the refused token sets.
#include "core/text/token_analyzer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error/error.h"
#include "core/text/token_parser.h"

namespace {

using Pieces = std::vector<Common::String>;

// One row: the input, the separators, the escape string (empty for none) and the text pieces
// expected in order.
struct SplitCase {
  const char* name;
  std::u16string text;
  std::set<Common::String> tokens;
  std::u16string escape;
  Pieces pieces;
};

class SplitTable : public testing::TestWithParam<SplitCase> {};

// The writer is built over the vector and fills it during Analyze, so the pieces are compared only
// after that call returns.
TEST_P(SplitTable, KeepsTheTextPieces) {
  const SplitCase& c = GetParam();
  Pieces pieces;
  Core::TextPieceWriter writer(pieces);
  Core::TokenAnalyzer::Analyze(c.text, {c.tokens, c.escape}, writer);
  EXPECT_EQ(pieces, c.pieces);
}

// In LongestTokenWins the text a,,,b is cut first at the double comma and then at the single one
// left over, which leaves an empty piece between them. Empty text gives no piece at all, not one
// empty piece, with or without an escape. An escape string stays in the piece it protects: a\,b,c
// is cut only at the second comma. An escaped escape protects nothing after it, so in a\\,b the
// comma still separates.
INSTANTIATE_TEST_SUITE_P(
    Split, SplitTable,
    testing::Values(SplitCase{"TwoPieces", u"a,b", {u","}, u"", {u"a", u"b"}},
                    SplitCase{"AdjacentSeparators", u"a,,b", {u","}, u"", {u"a", u"", u"b"}},
                    SplitCase{"LeadingAndTrailing", u",a,", {u","}, u"", {u"", u"a", u""}},
                    SplitCase{"EmptyText", u"", {u","}, u"", {}},
                    SplitCase{"NoSeparator", u"abc", {u","}, u"", {u"abc"}},
                    SplitCase{"LongerSeparator", u"a::b:c", {u"::"}, u"", {u"a", u"b:c"}},
                    SplitCase{"LongestTokenWins", u"a,,,b", {u",", u",,"}, u"", {u"a", u"", u"b"}},
                    SplitCase{"NoTokensIsOnePiece", u"a,b", {}, u"", {u"a,b"}},
                    SplitCase{"EscapedSeparator", u"a\\,b,c", {u","}, u"\\", {u"a\\,b", u"c"}},
                    SplitCase{"EscapedEscape", u"a\\\\,b", {u","}, u"\\", {u"a\\\\", u"b"}},
                    SplitCase{"EscapeWithoutSeparators", u"a,b", {}, u"\\", {u"a,b"}},
                    SplitCase{"EscapeAloneAtTheEnd", u"a\\", {u","}, u"\\", {u"a\\"}},
                    SplitCase{"EscapeKeepsEmptyPieces", u",a,", {u","}, u"\\", {u"", u"a", u""}},
                    SplitCase{"EscapeEmptyText", u"", {u","}, u"\\", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Records every event in order.
class Recorder final : public Core::ExpressionWriter {
 public:
  // Public so that a test can compare the whole sequence, which also catches a missing, repeated
  // or misplaced call.
  std::vector<std::string> events;
  void Start() override { events.push_back("start"); }
  void Token(const Common::String& token, std::int32_t) override {
    events.push_back("token " + U8(token));
  }
  void Text(const Common::String& piece, std::int32_t) override {
    events.push_back("text " + U8(piece));
  }
  void End() override { events.push_back("end"); }

 private:
  // Narrows each UTF-16 unit to one char, which is right only for ASCII; the texts recorded here
  // are ASCII.
  static std::string U8(const Common::String& s) { return std::string(s.begin(), s.end()); }
};

// Tokens are reported between their neighbouring pieces, and one start and one end enclose the
// run. In the second half the escaped plus produces no token event and stays inside the text a^+b.
TEST(TokenAnalyzerTest, WriterSeesTokensBetweenThePieces) {
  Recorder recorder;
  Core::TokenAnalyzer::Analyze(u"a+b-c", {{u"+", u"-"}, u""}, recorder);
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "text a", "token +", "text b",
                                                       "token -", "text c", "end"}));
  Recorder escaped;
  Core::TokenAnalyzer::Analyze(u"a^+b+c", {{u"+"}, u"^"}, escaped);
  EXPECT_EQ(escaped.events,
            (std::vector<std::string>{"start", "text a^+b", "token +", "text c", "end"}));
}

// An empty token would match at any position without moving forward, so the set is refused with an
// error instead of being searched for.
TEST(TokenAnalyzerTest, EmptyTokenIsRefused) {
  Pieces pieces;
  Core::TextPieceWriter writer(pieces);
  try {
    Core::TokenAnalyzer::Analyze(u"a,b", {{u""}, u""}, writer);
    // Reached only when nothing was thrown; without it a missing error would let the test pass.
    FAIL() << "no error";
  } catch (const Common::Error& e) {
    EXPECT_EQ(e.Code(), 0xE60001u);
    EXPECT_EQ(e.Message(), u"Empty tokens are not allowed.");
    EXPECT_STREQ(e.Function(), "EnsureThereIsNoEmptyToken");
    EXPECT_STREQ(e.File(), "enterprise/common/strings/token_parser");
  }
}

// The parser itself needs at least one token and refuses in its constructor, before any parsing is
// asked for. The analyzer is more lenient: the NoTokensIsOnePiece row gives it an empty set and
// gets the text back whole.
TEST(TokenAnalyzerTest, ParserRefusesAnEmptyTokenSet) {
  Recorder recorder;
  const Common::String text = u"a";
  const std::set<Common::String> none;
  try {
    Core::TokenParser parser(text, none, recorder);
    FAIL() << "no error";
  } catch (const Common::Error& e) {
    EXPECT_EQ(e.Code(), 0xE60002u);
    EXPECT_EQ(e.Message(), u"An empty list of tokens was provided to the parser as an argument.");
  }
}

}  // namespace
