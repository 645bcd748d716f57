// The registration tool's options file as the strategies build it: lines, the logged text
// with its secrets masked, the transport line fixed for the run, Base64 and the values that
// would break a line.
#include "registration/strategy/options_file.h"

#include <gtest/gtest.h>

#include "registration/strategy/strategy_fixture.h"
#include "run/errors/installer_error.h"
#include "support/raised_message.h"
#include "support/run_reset.h"

namespace {

using test_support::FreshRun;

// Text is the options file as the tool reads it and Logged is the copy for the trace log. Line
// writes one line, Option writes a name and its value on two, and Secret does the same but Logged
// shows *** for the value.
TEST(OptionsFileText, HasOneLineEachAndMasksSecrets) {
  FreshRun fresh;
  OptionsFile file;
  file.Line("--raw");
  file.Option("-a", "https://cloud.example");
  file.Secret("--token", "SENTINEL-TOKEN");
  // The false leaves out the line end after the value, so both Text and Logged stop right at their
  // last character. With the default, as for --token above, the value is followed by a line feed.
  file.Secret("-p", "cGFzcw==", false);
  EXPECT_EQ(file.Text(), "--raw\n-a\nhttps://cloud.example\n--token\nSENTINEL-TOKEN\n-p\ncGFzcw==");
  EXPECT_EQ(file.Logged(), "--raw\n-a\nhttps://cloud.example\n--token\n***\n-p\n***");
}

// One row of the option table. A null leaves the option unset, and an empty line means that no
// transport line is expected.
struct TransportCase {
  const char* name;
  const char* transport;  // --reg-transport, or null
  const char* pinnedKey;  // --reg-transport-pinned-public-key, or null
  const char* line;
};

class TransportLine : public ::testing::TestWithParam<TransportCase> {};

// GetRegTransportOption keeps its first answer for the whole run, so FreshRun has to come first or
// a case would get the line of the case before it. The second call below returns that same kept
// line.
TEST_P(TransportLine, FollowsTheOptions) {
  FreshRun fresh;
  Registration::RegistrationOptions options;
  if (GetParam().transport != nullptr) options.regTransport = GetParam().transport;
  if (GetParam().pinnedKey != nullptr) options.regTransportPinnedPublicKey = GetParam().pinnedKey;
  EXPECT_EQ(GetRegTransportOption(options), GetParam().line);
  OptionsFile file;
  file.TransportLine(GetRegTransportOption(options));
  // An empty transport line must add nothing at all, not a blank line: "" gives "", while
  // "--ca-sys" gives "--ca-sys\n".
  EXPECT_EQ(file.Text(), *GetParam().line == '\0' ? "" : std::string(GetParam().line) + "\n");
}

// A pinned key takes precedence over the transport value and is written in single quotes, name and
// value on one line. A transport value other than the two known ones, such as "https", gives no
// line.
INSTANTIATE_TEST_SUITE_P(
    Options, TransportLine,
    ::testing::Values(TransportCase{"None", nullptr, nullptr, ""},
                      TransportCase{"SystemStore", "https-ca-system", nullptr, "--ca-sys"},
                      TransportCase{"Bundle", "https-ca-bundle", nullptr, "--ca-bundle"},
                      TransportCase{"OtherValue", "https", nullptr, ""},
                      TransportCase{"PinnedKeyWins", "https-ca-system",
                                    "sha256//AbC=", "--pinnedpubkey 'sha256//AbC='"},
                      TransportCase{"PinnedKeyAlone", nullptr, "sha256//x",
                                    "--pinnedpubkey 'sha256//x'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The second call passes other options and still gets --ca-bundle, since the first call decided
// for the run. After ResetRun the choice is made anew, and the same options give --ca-sys.
TEST(TransportLineOfTheRun, IsFixedAtItsFirstUse) {
  FreshRun fresh;
  Registration::RegistrationOptions bundle;
  bundle.regTransport = "https-ca-bundle";
  Registration::RegistrationOptions system;
  system.regTransport = "https-ca-system";
  EXPECT_EQ(GetRegTransportOption(bundle), "--ca-bundle");
  EXPECT_EQ(GetRegTransportOption(system), "--ca-bundle");
  test_support::ResetRun();
  EXPECT_EQ(GetRegTransportOption(system), "--ca-sys");
}

TEST(Base64, IsStandardWithPadding) {
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("a"), "YQ==");
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  EXPECT_EQ(Base64Encode("abc"), "YWJj");
  // The explicit length keeps the NUL byte, where a plain C string would end. The bytes fb ff 00
  // split into the six-bit values 62, 63, 60 and 0, which are + / 8 A, so this case also covers
  // both special characters of the standard alphabet.
  EXPECT_EQ(Base64Encode(std::string("\xfb\xff\x00\x3e", 4)), "+/8APg==");
}

TEST(OptionValues, WithALineBreakOrNulAreRefusedByName) {
  FreshRun fresh;
  // Blanks, semicolons and quotes pass, because the options file separates its entries by line
  // breaks alone.
  EXPECT_TRUE(OptionValueIsSafe("user@example.com; rm -rf / 'x'"));
  // The length 3 is needed for the NUL case, which would otherwise be just "a" and pass the check.
  for (const std::string& bad :
       {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
    EXPECT_FALSE(OptionValueIsSafe(bad));
    EXPECT_EQ(test_support::RaisedMessage<FatalError>([&] { CheckOptionValue("--login", bad); }),
              "The value of the option '--login' holds a line break or a NUL character, which "
              "cannot be handed to the registration tool.");
  }
  // RaisedMessage gives an empty string when nothing is raised, so "" stands for an accepted
  // value.
  EXPECT_EQ(test_support::RaisedMessage<FatalError>([] { CheckOptionValue("--login", "fine"); }),
            "");
}

TEST(PinnedKey, WithASingleQuoteIsRefused) {
  FreshRun fresh;
  Registration::RegistrationOptions options;
  // The options are captured by reference, so the same check sees each key assigned below.
  const auto check = [&options] { CheckTransportOptions(options); };
  // Between the quotes of the pinned-key line this value would read 'sha256//a' --ca-sys '',
  // closing the quoting early and adding an option.
  options.regTransportPinnedPublicKey = "sha256//a' --ca-sys '";
  EXPECT_EQ(test_support::RaisedMessage<FatalError>(check),
            "The value of the option '--reg-transport-pinned-public-key' holds a single quote, "
            "which cannot be handed to the registration tool.");
  // The line break check applies to the key as well; any message will do here, as its text is
  // tested above.
  options.regTransportPinnedPublicKey = "sha256//a\n--ca-sys";
  EXPECT_NE(test_support::RaisedMessage<FatalError>(check), "");
  options.regTransportPinnedPublicKey = "sha256//AbC+/=";
  EXPECT_EQ(test_support::RaisedMessage<FatalError>(check), "");
}

}  // namespace
