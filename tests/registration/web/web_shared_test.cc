// What the web clients share: the JSON reader's error 0xAC0004 (also for values of the
// wrong kind) and secrets masked in texts and in error chains, parameters and causes
// included, while an error without the secret passes unchanged.
#include <gtest/gtest.h>

#include <string>

#include "registration/web/json_reply.h"
#include "registration/web/secret_mask.h"
#include "registration/web/web_bodies.h"
#include "support/thrown.h"
#include "support/utf8_text.h"

namespace {

using test_support::Utf8;

// Checks the helpers on values built in place, with no server and no fixture. Parse and kind
// errors are caught with Thrown and judged by their code and by the function name given to
// MV_SITE. The mask tests go from plain texts to an error with parameters and a cause, where all
// that does not hold the secret must come out as it went in.
constexpr const char* kSource = "web_shared_test";

TEST(JsonReply, ParsesWithCommentsAndRefusesWhatIsNotJson) {
  const Json::Value root =
      Registration::ParseJsonReply("// note\n{\"a\": 1 /* one */}", MV_SITE("Parse"));
  EXPECT_EQ(root["a"].asInt(), 1);
  const Common::Error error =
      test_support::Thrown([] { Registration::ParseJsonReply("{", MV_SITE("Parse")); });
  EXPECT_EQ(error.Code(), Registration::kJsonParseError);
  // The brace is column 1 and the text ends right after it, so the error is reported at column 2.
  EXPECT_NE(Utf8(error.Message()).find("Line 1, Column 2"), std::string::npos)
      << Utf8(error.Message());
  EXPECT_STREQ(error.Function(), "Parse");
  // Nesting deeper than the reader follows is a parse failure, not an escape.
  EXPECT_EQ(test_support::Thrown([] {
              // JsonCpp reports nesting that is too deep by throwing, so the parser has to turn
              // that exception into its own error.
              Registration::ParseJsonReply(std::string(5000, '['), MV_SITE("Parse"));
            }).Code(),
            Registration::kJsonParseError);
}

TEST(JsonReply, AValueOfTheWrongKindIsAJsonError) {
  const Json::Value root = Registration::ParseJsonReply(R"({"n": {"x": 1}})", MV_SITE("Parse"));
  // The read sits in a lambda so that asInt on an object throws inside ReadJsonValues, which can
  // then convert it.
  const Common::Error error = test_support::Thrown(
      [&] { Registration::ReadJsonValues([&] { return root["n"].asInt(); }, MV_SITE("Read")); });
  EXPECT_EQ(error.Code(), Registration::kJsonParseError);
  EXPECT_STREQ(error.Function(), "Read");
}

TEST(WebBodies, RoundTripEveryByte) {
  std::string all;
  // The counter is an int because an unsigned char would never reach 256. The text begins with a
  // zero byte, at which a conversion through a C string would stop.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(BytesToString(StringToBytes(all)), all);
}

TEST(SecretMask, EveryOccurrenceInAText) {
  // The empty secret has to be passed over, since an empty text is found at every position.
  EXPECT_EQ(Registration::MaskSecrets("a-tok-b-tok", {"tok", ""}), "a-***-b-***");
  EXPECT_EQ(Registration::MaskSecrets("a%2fb and a/b", {"a%2fb", "a/b"}), "*** and ***");
  // The third argument replaces the default stars, here to keep the path's "tokens/" readable.
  EXPECT_EQ(Registration::MaskSecrets("/tokens/t1?q", {"tokens/t1"}, "tokens/***"),
            "/tokens/***?q");
}

TEST(SecretMask, ErrorChainsAreRebuiltOnlyWhereTheSecretIs) {
  Common::Error cause(0x2260007, u"could not reach host with tok9", MV_SITE("Cause"));
  Common::Error error(
      0x2470001, u"HTTP transfer error",
      {Common::ErrorParam::Narrow("uri", "https://h/p/tok9"),
       Common::ErrorParam::Number("port", 443), Common::ErrorParam::Wide("note", u"tok9 again")},
      MV_SITE("Transfer"));
  error.SetReason(cause);
  const Common::Error masked = Registration::MaskSecrets(error, {"tok9"});
  EXPECT_EQ(masked.Code(), 0x2470001u);
  EXPECT_STREQ(masked.FindNarrow("uri"), "https://h/p/***");
  EXPECT_EQ(masked.FindNumber("port"), 443);
  EXPECT_EQ(Common::String(masked.FindWide("note")), u"*** again");
  // The parameters keep their order; $module is not among those given above.
  EXPECT_STREQ(masked.Names(), "uri,port,note,$module");
  // A rebuilt error keeps the site where it first arose, not that of the masking.
  EXPECT_EQ(masked.SiteId(), error.SiteId());
  EXPECT_STREQ(masked.Function(), "Transfer");
  EXPECT_EQ(masked.Reason().Code(), 0x2260007u);
  EXPECT_EQ(Utf8(masked.Reason().Message()), "could not reach host with ***");
  EXPECT_EQ(Utf8(masked.GetText()).find("tok9"), std::string::npos);
  // Nothing to hide: the same records.
  EXPECT_EQ(Registration::MaskSecrets(error, {"absent"}).Head(), error.Head());
  EXPECT_FALSE(Registration::MaskSecrets(Common::Error(), {"x"}).Failed());
}

}  // namespace
