// Masking of secret option values in argument vectors and command lines.
#include "core/cmdline/option_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/utf.h"

namespace {

struct Case {
  const char* name;
  std::vector<std::string> in;
  std::vector<std::string> out;
};

class MaskVectorTest : public ::testing::TestWithParam<Case> {};

TEST_P(MaskVectorTest, NarrowAndWideAgree) {
  std::vector<std::string> narrow = GetParam().in;
  std::vector<char*> argv;
  for (std::string& s : narrow) argv.push_back(s.data());
  MaskSecretOptionValues(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(narrow, GetParam().out);

  std::vector<Common::String> wide;
  for (const std::string& s : GetParam().in) wide.push_back(Common::ConvertFromUtf8(s));
  MaskSecretOptionValues(wide);
  std::vector<std::string> back;
  for (const Common::String& s : wide) back.push_back(Common::ConvertToUtf8(s));
  EXPECT_EQ(back, GetParam().out);
}

const Case kCases[] = {
    {"equals_form", {"prog", "--password=secret"}, {"prog", "--password=XXXXXX"}},
    {"next_entry", {"prog", "--password", "secret", "x"}, {"prog", "--password", "XXXXXX", "x"}},
    {"short_w", {"prog", "-w", "pw", "-l", "me"}, {"prog", "-w", "XX", "-l", "me"}},
    {"proxy_password", {"--http-proxy-password", "p1"}, {"--http-proxy-password", "XX"}},
    {"tokens",
     {"--token=abc", "--registration-token", "t", "--enrollment-token=zz"},
     {"--token=XXX", "--registration-token", "X", "--enrollment-token=XX"}},
    {"suffix_is_not_the_option", {"--passwordX", "value"}, {"--passwordX", "value"}},
    {"option_last", {"--password"}, {"--password"}},
    {"harmless", {"rpm", "-qa", "--login", "me"}, {"rpm", "-qa", "--login", "me"}},
    {"url_passwords",
     {"--http-proxy-host=http://u:pw@h:3128", "--login", "https://me:s3cr3t@cloud/x?y=1"},
     {"--http-proxy-host=http://u:XX@h:3128", "--login", "https://me:XXXXXX@cloud/x?y=1"}},
    {"url_without_password",
     {"http://h/p@q", "http://user@h", "ftp://a:b"},
     {"http://h/p@q", "http://user@h", "ftp://a:b"}},
    {"url_password_holding_at", {"http://u:p@ss@h"}, {"http://u:XXXX@h"}},
};

INSTANTIATE_TEST_SUITE_P(Vectors, MaskVectorTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MaskCommandLineTest, MasksWordsOfCommandTexts) {
  Common::String line = u"Enlister --password 'a b' --token=xyz -w  pw --other v";
  MaskSecretsInCommandLine(line);
  EXPECT_EQ(line, u"Enlister --password XXXXX --token=XXX -w  XX --other v");

  Common::String proxy = u"curl -x 'http://u:pw@proxy:3128' http://h/";
  MaskSecretsInCommandLine(proxy);
  EXPECT_EQ(proxy, u"curl -x 'http://u:XX@proxy:3128' http://h/");

  std::vector<Common::String> argv = {u"/bin/bash", u"-c", u"tool --password sec; echo"};
  MaskSecretOptionValues(argv);
  EXPECT_EQ(argv[2], u"tool --password XXXX echo");
}

}  // namespace
