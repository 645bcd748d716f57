// The agent-core proxy writer over a temporary agent-core home: the address text it writes
// for both protocols, the no-proxy entry, what ToHttpProxySettings reads back, the errors
// and the library's home setting, which every write leaves as it found it.
#include "agentcore/proxy/ostrel_proxy_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "agentcore/capi/client_factory.h"
#include "agentcore/config/home_path.h"
#include "agentcore/error/error_record.h"
#include "agentcore/records/osk_records.h"
#include "core/error/error.h"
#include "core/text/utf.h"
#include "support/agent_home.h"
#include "support/agent_proxy_file.h"
#include "support/fake_ostrel_service.h"
#include "support/osk_settings.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/utf8_text.h"

namespace {

using test_support::Utf8;

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kProxyFile = "var/ostrel/http-proxy.yaml";

using test_support::ReadAgentProxyFile;

struct WriteCase {
  const char* name;
  OstrelProxySettings settings;
  const char* address;  // written for both http and https
  const char* noProxy;
  HttpProxySettings readBack;
};

class ProxyWrite : public ::testing::TestWithParam<WriteCase> {
 protected:
  test_support::ScopedOskSettings settings_;
  test_support::TempDir home_;
};

TEST_P(ProxyWrite, WritesTheAddressForBothAndReadsItBack) {
  const WriteCase& c = GetParam();
  SaveOstrelHttpProxySettings(c.settings, home_.path());
  test_support::AgentProxyFile written = ReadAgentProxyFile(home_.path());
  EXPECT_EQ(written.http, c.address);
  EXPECT_EQ(written.https, c.address);
  EXPECT_EQ(written.noProxy, c.noProxy);
  char noProxy[] = "";
  osk_http_proxy_t record{written.http.data(), written.https.data(), noProxy};
  const HttpProxySettings proxy = ToHttpProxySettings(record);
  EXPECT_EQ(proxy.host, c.readBack.host);
  EXPECT_EQ(proxy.port, c.readBack.port);
  EXPECT_EQ(proxy.login, c.readBack.login);
  EXPECT_EQ(proxy.password, c.readBack.password);
}

INSTANTIATE_TEST_SUITE_P(
    SaveOstrelHttpProxySettings, ProxyWrite,
    ::testing::Values(WriteCase{"HostAndPort",
                                {"proxy.example", 3128, "", "", ""},
                                "proxy.example:3128",
                                "",
                                {"proxy.example", 3128, "", ""}},
                      WriteCase{"DomainLoginKeepsItsBackslashEncoded",
                                {"proxy.example", 8080, "corp\\ann", "pw", ""},
                                "corp%5Cann:pw@proxy.example:8080",
                                "",
                                {"proxy.example", 8080, "corp\\ann", "pw"}},
                      WriteCase{"PasswordSpecialsEncoded",
                                {"proxy.example", 3128, "ann", "a@b:c/d e", ""},
                                "ann:a%40b%3Ac%2Fd%20e@proxy.example:3128",
                                "",
                                {"proxy.example", 3128, "ann", "a@b:c/d e"}},
                      WriteCase{"LoginWithoutPassword",
                                {"proxy.example", 3128, "ann", "", ""},
                                "ann@proxy.example:3128",
                                "",
                                {"proxy.example", 3128, "ann", ""}},
                      WriteCase{"PasswordWithoutLoginDropped",
                                {"proxy.example", 3128, "", "secret", ""},
                                "proxy.example:3128",
                                "",
                                {"proxy.example", 3128, "", ""}},
                      WriteCase{"PortZero",
                                {"proxy.example", 0, "", "", ""},
                                "proxy.example:0",
                                "",
                                {"proxy.example", 0, "", ""}},
                      WriteCase{"ExceptionHostAndPort",
                                {"proxy.example", 3128, "", "", "gateway.example:8443"},
                                "proxy.example:3128",
                                "gateway.example",
                                {"proxy.example", 3128, "", ""}},
                      WriteCase{"ExceptionHostAlone",
                                {"proxy.example", 3128, "", "", "gateway.example"},
                                "proxy.example:3128",
                                "gateway.example",
                                {"proxy.example", 3128, "", ""}}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(SaveOstrelHttpProxySettings, AnEmptyHostWritesNothing) {
  test_support::ScopedOskSettings keep;
  test_support::TempDir home;
  test_support::WriteFileText(home.File(kProxyFile), "http-proxy: old.example:1\n");
  SaveOstrelHttpProxySettings({"", 3128, "ann", "pw", ""}, home.path());
  EXPECT_EQ(test_support::ReadFileText(home.File(kProxyFile)), "http-proxy: old.example:1\n");
}

TEST(SaveOstrelHttpProxySettings, TheFileIsTheOwnersOnly) {
  test_support::ScopedOskSettings keep;
  test_support::TempDir home;
  SaveOstrelHttpProxySettings({"proxy.example", 3128, "ann", "pw", ""}, home.path());
  struct stat info {};
  ASSERT_EQ(stat(home.File(kProxyFile).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(SaveOstrelHttpProxySettings, ADamagedFileQuotesTheLibrarysMessage) {
  test_support::ScopedOskSettings keep;
  test_support::TempDir home;
  test_support::WriteFileText(home.File(kProxyFile), "http-proxy: [unclosed\n");
  try {
    SaveOstrelHttpProxySettings({"proxy.example", 3128, "ann", "s3cret", ""}, home.path());
    FAIL() << "no error";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), kOstrelProxySaveFailedWithMessage);
    const std::string message = Utf8(error.Message());
    EXPECT_THAT(message,
                HasSubstr("Failed to save the ostrel HTTP proxy settings. Error message: '"));
    EXPECT_THAT(message, HasSubstr("http-proxy.yaml"));
    EXPECT_THAT(Utf8(error.GetText()), Not(HasSubstr("s3cret")));
    EXPECT_STREQ(error.Function(), "SaveOstrelHttpProxySettings");
  }
  EXPECT_EQ(test_support::ReadFileText(home.File(kProxyFile)), "http-proxy: [unclosed\n");
}

TEST(EncodeUrl, LeavesTheUnreservedAndEncodesEveryOtherByte) {
  EXPECT_EQ(EncodeUrl(""), "");
  EXPECT_EQ(EncodeUrl("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(EncodeUrl("a b@c:d/e\\f\xC3\xA9"), "a%20b%40c%3Ad%2Fe%5Cf%C3%A9");
}

TEST(FormatMessageWithArgument, ReplacesTheArgumentAndTakesNullAsEmpty) {
  EXPECT_EQ(Utf8(FormatMessageWithArgument(u"said '{0}'.", "no {0} \xC3\xA9")),
            "said 'no {0} \xC3\xA9'.");
  EXPECT_EQ(Utf8(FormatMessageWithArgument(u"said '{0}'.", nullptr)), "said ''.");
}

// The home a write names is the library's for that write only: the setting found before
// (a home, or none) is the one in force afterwards, also after a failed write, so that a
// client made later still reaches the service of its own home.
class ProxyHome : public ::testing::Test {
 protected:
  void WriteBothHomes() {
    SaveOstrelHttpProxySettings({"proxy.example", 3128, "", "", ""}, agent_.path());
    SaveOstrelHttpProxySettings({"proxy.example", 3128, "", "", ""}, management_.path());
  }

  test_support::ScopedOskSettings settings_;
  test_support::TempDir agent_;
  test_support::TempDir management_;
};

TEST_F(ProxyHome, TheSettingFoundIsInForceAfterBothWrites) {
  test_support::AgentHome home;
  test_support::FakeOstrelService service(home.path());
  WriteBothHomes();
  EXPECT_EQ(Osk::GlobalSettings().homePath, home.path());
  EXPECT_EQ(ReadAgentProxyFile(agent_.path()).https, "proxy.example:3128");
  EXPECT_EQ(ReadAgentProxyFile(management_.path()).https, "proxy.example:3128");
  osk_set_reconnect_policy(700, nullptr, nullptr);
  osk_client_t* client = nullptr;
  const Osk::OwnedError error(osk_client_connect_sso(&client));
  EXPECT_EQ(error, nullptr) << (error ? error->message : "");
  const Osk::ClientHandle handle(client);
  EXPECT_EQ(service.RequestsTo("POST", "/idp/clients").size(), 1u);
}

TEST_F(ProxyHome, NoSettingStaysNoSetting) {
  test_support::AgentHome home(test_support::AgentHome::Via::kEnvironment);
  WriteBothHomes();
  EXPECT_EQ(Osk::GlobalSettings().homePath, "");
  EXPECT_EQ(Osk::GetOskHomePath(), home.path());
}

TEST_F(ProxyHome, AFailedWriteRestoresTheSettingToo) {
  test_support::AgentHome home;
  test_support::WriteFileText(management_.File(kProxyFile), "- [\n");
  EXPECT_THROW(WriteBothHomes(), Common::Error);
  EXPECT_EQ(Osk::GlobalSettings().homePath, home.path());
}

TEST_F(ProxyHome, AnEmptyHomeWritesBelowTheCurrentOne) {
  test_support::AgentHome home;
  SaveOstrelHttpProxySettings({"proxy.example", 3128, "", "", ""}, "");
  EXPECT_EQ(ReadAgentProxyFile(home.path()).http, "proxy.example:3128");
  EXPECT_EQ(Osk::GlobalSettings().homePath, home.path());
}

struct ReadCase {
  const char* name;
  const char* http;
  const char* https;
  const char* host;
  int port;
  const char* login;
  const char* password;
};

class ProxyRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProxyRead, TakesHttpsElseHttp) {
  const ReadCase& c = GetParam();
  char noProxy[] = "ignored.example";
  osk_http_proxy_t record{const_cast<char*>(c.http), const_cast<char*>(c.https), noProxy};
  const HttpProxySettings proxy = ToHttpProxySettings(record);
  EXPECT_EQ(proxy.host, c.host);
  EXPECT_EQ(proxy.port, c.port);
  EXPECT_EQ(proxy.login, c.login);
  EXPECT_EQ(proxy.password, c.password);
}

INSTANTIATE_TEST_SUITE_P(
    ToHttpProxySettings, ProxyRead,
    ::testing::Values(ReadCase{"HttpsWins", "h.example:1", "s.example:2", "s.example", 2, "", ""},
                      ReadCase{"HttpWhenNoHttps", "h.example:3128", "", "h.example", 3128, "", ""},
                      ReadCase{"NeitherGivesTheDefault", "", "", "", 80, "", ""},
                      ReadCase{"NoPortKeepsEighty", "", "h.example", "h.example", 80, "", ""},
                      ReadCase{"WithScheme", "", "http://u%5Cv:p%40%3A%2F@h.example:8080",
                               "h.example", 8080, "u\\v", "p@:/"},
                      ReadCase{"WithoutScheme", "", "u%5Cv:p%40%3A%2F@h.example:8080", "h.example",
                               8080, "u\\v", "p@:/"},
                      ReadCase{"LoginOnly", "ann@h.example:0", "", "h.example", 0, "ann", ""}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(ToHttpProxySettings, AMalformedEscapeThrowsTheParsersError) {
  char http[] = "";
  char https[] = "u%zz:p@h.example:1";
  char noProxy[] = "";
  osk_http_proxy_t record{http, https, noProxy};
  EXPECT_THROW(ToHttpProxySettings(record), Common::Error);
}

}  // namespace
