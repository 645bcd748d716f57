#include "http/proxy/http_proxy_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/registry/registry_test_util.h"
#include "support/captured_log.h"
#include "support/run_reset.h"

namespace {

const Common::String kKey = u"Software\\Tolvane\\Global\\HttpProxy";

Common::Error WriteNumber(const char16_t* name, std::uint32_t value) {
  return Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kKey, name,
                                    Common::RegValueData(value));
}

std::string ReadText(const char16_t* name) {
  Common::String value;
  const Common::Error e = RegTest::ReadString(kKey, name, value);
  return e ? std::string("<absent>") : RegTest::Utf8(value);
}

std::uint32_t ReadNumber(const char16_t* name) {
  std::uint32_t value = 99999;
  Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, kKey, name, value);
  return value;
}

int FileMode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

TEST(HttpProxyStore, SavesAndLoadsBack) {
  RegTest::ScopedRegistryRoot root;
  ASSERT_TRUE(Http::SaveHttpProxySettings({"pro xy.example ", 3128, "user", ""}));
  EXPECT_EQ(ReadNumber(u"Enabled"), 1u);
  EXPECT_EQ(ReadText(u"Host"), "proxy.example");
  EXPECT_EQ(ReadNumber(u"Port"), 3128u);
  EXPECT_EQ(ReadText(u"Login"), "user");
  EXPECT_EQ(ReadText(u"Password"), "");
  HttpProxySettings loaded;
  ASSERT_TRUE(Http::LoadHttpProxySettings(loaded));
  EXPECT_EQ(loaded.host, "proxy.example");
  EXPECT_EQ(loaded.port, 3128);
  EXPECT_EQ(loaded.login, "user");
  EXPECT_EQ(loaded.password, "");
}

TEST(HttpProxyStore, EmptyHostIsDisabledButWritten) {
  RegTest::ScopedRegistryRoot root;
  ASSERT_TRUE(Http::SaveHttpProxySettings({"", 8080, "l", ""}));
  EXPECT_EQ(ReadNumber(u"Enabled"), 0u);
  EXPECT_EQ(ReadNumber(u"Port"), 8080u);
  EXPECT_EQ(ReadText(u"Login"), "l");
  HttpProxySettings untouched{"keep", 1, "k", "k"};
  EXPECT_FALSE(Http::LoadHttpProxySettings(untouched));
  EXPECT_EQ(untouched.host, "keep");
}

TEST(HttpProxyStore, PasswordMakesTheFileOwnerOnly) {
  RegTest::ScopedRegistryRoot root;
  ASSERT_TRUE(Http::SaveHttpProxySettings({"proxy", 3128, "", ""}));
  const std::string file = root.MachineFile("Global");
  EXPECT_EQ(FileMode(file) & 044, 044) << "a registry file starts readable by all";
  ASSERT_TRUE(Http::SaveHttpProxySettings({"proxy", 3128, "user", "s3cret"}));
  EXPECT_EQ(FileMode(file), 0600);
  EXPECT_EQ(ReadText(u"Password"), "s3cret");
  // Later rewrites keep the mode.
  ASSERT_TRUE(Http::SaveHttpProxySettings({"proxy2", 3128, "user", "s3cret"}));
  EXPECT_EQ(FileMode(file), 0600);
}

struct LoadCase {
  const char* name;
  std::function<void()> store;
  bool enabled;
  HttpProxySettings expected;  // loaded into a new record
};

class LoadHttpProxySettingsTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadHttpProxySettingsTest, Loads) {
  RegTest::ScopedRegistryRoot root;
  GetParam().store();
  HttpProxySettings proxy;
  EXPECT_EQ(Http::LoadHttpProxySettings(proxy), GetParam().enabled);
  EXPECT_EQ(proxy.host, GetParam().expected.host);
  EXPECT_EQ(proxy.port, GetParam().expected.port);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadHttpProxySettingsTest,
                         testing::Values(LoadCase{"NoKey", [] {}, false, {"", 80, "", ""}},
                                         LoadCase{"EnabledAsText",
                                                  [] {
                                                    RegTest::WriteString(kKey, u"Enabled", u"1");
                                                    RegTest::WriteString(kKey, u"Host", u"h");
                                                  },
                                                  false,
                                                  {"", 80, "", ""}},
                                         LoadCase{"PortZeroKeepsTheRecordsPort",
                                                  [] {
                                                    WriteNumber(u"Enabled", 1);
                                                    RegTest::WriteString(kKey, u"Host", u"h");
                                                    WriteNumber(u"Port", 0);
                                                  },
                                                  true,
                                                  {"h", 80, "", ""}},
                                         LoadCase{"HostWithoutPort",
                                                  [] {
                                                    WriteNumber(u"Enabled", 1);
                                                    RegTest::WriteString(kKey, u"Host", u"h");
                                                  },
                                                  true,
                                                  {"h", 80, "", ""}},
                                         LoadCase{"EnabledWithoutHost",
                                                  [] { WriteNumber(u"Enabled", 1); },
                                                  false,
                                                  {"", 80, "", ""}},
                                         LoadCase{"PortLowSixteenBits",
                                                  [] {
                                                    WriteNumber(u"Enabled", 1);
                                                    RegTest::WriteString(kKey, u"Host", u"h");
                                                    WriteNumber(u"Port", 70000);
                                                  },
                                                  true,
                                                  {"h", 4464, "", ""}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogHttpProxySettings, MasksThePassword) {
  test_support::CapturedLog log;
  Http::LogHttpProxySettings("Save HTTP proxy configuration", {"proxy", 3128, "u", "sixsix"});
  Http::LogHttpProxySettings("Empty", {"proxy", 80, "", ""});
  const std::string text = log.Text();
  EXPECT_NE(text.find(":Save HTTP proxy configuration: host=<proxy> port=<3128> login=<u> "
                      "password=<******>\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(":Empty: host=<proxy> port=<80> login=<> password=<>\n"), std::string::npos);
  EXPECT_EQ(text.find("sixsix"), std::string::npos);
}

TEST(GetCachedUserProxySettings, KeepsTheHandedOverProxyForTheRun) {
  test_support::FreshRun run;
  EXPECT_EQ(Http::GetCachedUserProxySettings(), nullptr);
  Http::SetUserProxySettings(HttpProxySettings{"proxy", 80, "u", ""});
  const HttpProxySettings* first = Http::GetCachedUserProxySettings();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->host, "proxy");
  EXPECT_EQ(first->port, 80);
  EXPECT_EQ(first->login, "u");
  EXPECT_EQ(first->password, "");
  EXPECT_EQ(Http::GetCachedUserProxySettings(), first);
  Http::SetUserProxySettings(std::nullopt);
  EXPECT_EQ(Http::GetCachedUserProxySettings(), nullptr);
  Http::SetUserProxySettings(HttpProxySettings{"proxy2", 3128, "", ""});
  test_support::ResetRun();
  EXPECT_EQ(Http::GetCachedUserProxySettings(), nullptr);
}

}  // namespace
