// The readers of the registration tool's output: the "status;reply" split, JSON that may
// be anything or nothing, and the innermost sub-error of a server's error object.
#include "registration/strategy/tool_output.h"

#include <gtest/gtest.h>

namespace {

// Checks four free functions on literal texts, with no tool run and no fixture. The split is table
// driven: each row of cases becomes a test named after its first field. The JSON tests build their
// input with ParseJsonBody, so a change there can also break the sub-error and member tests.
struct SplitCase {
  const char* name;
  const char* text;
  std::uint32_t code;
  const char* message;
};

class CodeAndMessageSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CodeAndMessageSplit, ReadsTheNumberBeforeTheFirstSemicolon) {
  const CodeAndMessage split = ParseCodeAndMessage(GetParam().text);
  EXPECT_EQ(split.code, GetParam().code);
  EXPECT_EQ(split.message, GetParam().message);
}

// The number ends at the first character that is not a digit, so "42abc;x" gives 42 and the
// letters are dropped. Without a semicolon the whole text is the message and the code is 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, CodeAndMessageSplit,
    ::testing::Values(SplitCase{"StatusAndJson", "400;{\"a\": 1}", 400, "{\"a\": 1}"},
                      SplitCase{"NoSemicolon", "just words", 0, "just words"},
                      SplitCase{"LettersFirst", "abc;rest;more", 0, "rest;more"},
                      SplitCase{"BlanksFirst", "  \t503;x", 503, "x"},
                      SplitCase{"DigitsThenLetters", "42abc;x", 42, "x"},
                      SplitCase{"Empty", "", 0, ""}, SplitCase{"OnlySemicolon", ";", 0, ""},
                      // 2^32 + 7 keeps its low 32 bits.
                      SplitCase{"CutTo32Bits", "4294967303;x", 7, "x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonBody, IsNullForNothingAndForWhatIsNotJson) {
  EXPECT_TRUE(ParseJsonBody("").isNull());
  EXPECT_TRUE(ParseJsonBody("not json at all").isNull());
  // JSON that is cut off gives null as a whole, not the part read so far.
  EXPECT_TRUE(ParseJsonBody("{\"open\": ").isNull());
  EXPECT_EQ(ParseJsonBody("/* a comment */ {\"a\": 2}")["a"].asInt(), 2);
  EXPECT_TRUE(ParseJsonBody("[1, 2]").isArray());
}

TEST(InnermostSubError, FollowsSubErrorsWhoseTextIsNotEmpty) {
  const Json::Value chain = ParseJsonBody(
      R"({"text": "outer", "suberror": {"text": "middle", "suberror": {"text": "inner"}}})");
  EXPECT_EQ(FindInnermostSubError(chain)["text"].asString(), "inner");
  // An inner error without text stops the walk at the one above it.
  const Json::Value emptyInner =
      ParseJsonBody(R"({"text": "outer", "suberror": {"text": "", "suberror": null}})");
  EXPECT_EQ(FindInnermostSubError(emptyInner)["text"].asString(), "outer");
  const Json::Value none = ParseJsonBody(R"({"text": "alone"})");
  EXPECT_EQ(FindInnermostSubError(none)["text"].asString(), "alone");
  // Values of other kinds come back as they are.
  EXPECT_TRUE(FindInnermostSubError(ParseJsonBody("[1]")).isArray());
  // A sub-error that is an array has no text to follow, so the walk stays at "outer".
  const Json::Value odd = ParseJsonBody(R"({"text": "outer", "suberror": [1, 2]})");
  EXPECT_EQ(FindInnermostSubError(odd)["text"].asString(), "outer");
}

TEST(JsonStringMember, IsEmptyForOtherKinds) {
  const Json::Value value = ParseJsonBody(R"({"s": "x", "n": 5, "o": {}, "a": [], "z": null})");
  EXPECT_EQ(JsonStringMember(value, "s"), "x");
  // Numbers are the exception to the test's name: 5 comes back as the text "5".
  EXPECT_EQ(JsonStringMember(value, "n"), "5");
  EXPECT_EQ(JsonStringMember(value, "o"), "");
  EXPECT_EQ(JsonStringMember(value, "a"), "");
  EXPECT_EQ(JsonStringMember(value, "z"), "");
  EXPECT_EQ(JsonStringMember(value, "missing"), "");
  // JsonCpp refuses a lookup by name on an array, so the function has to check the kind of the
  // outer value first.
  EXPECT_EQ(JsonStringMember(ParseJsonBody("[1]"), "s"), "");
}

}  // namespace
