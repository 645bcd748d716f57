#include "registration/proxy/http_proxy_configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "config/registry/registry_test_util.h"
#include "http/proxy/user_proxy_override.h"
#include "registration/proxy/ostrel_proxy_writer.h"
#include "setup_base/options/setup_options.h"
#include "support/captured_log.h"

namespace {

const Common::String kKey = u"Software\\Tolvane\\Global\\HttpProxy";

// Records each save; throws the error given for the home named.
class RecordingWriter final : public Registration::OstrelProxyWriter {
 public:
  RecordingWriter() : previous_(Install(this)) {}
  ~RecordingWriter() override { Install(previous_); }

  void Save(const Registration::OstrelProxyRequest& request, const std::string& home) override {
    saves.push_back({request, home});
    if (home == failHome) {
      throw Common::Error(0x2FC0707, "writer says no", MV_ERROR_SITE("Save"));
    }
  }

  struct Saved {
    Registration::OstrelProxyRequest request;
    std::string home;
  };
  std::vector<Saved> saves;
  std::string failHome;

 private:
  OstrelProxyWriter* previous_;
};

// The operator's proxy options for one test.
class UserProxy {
 public:
  explicit UserProxy(std::optional<HttpProxySettings> proxy) : saved_(Options()) {
    if (proxy) {
      Options().httpProxyHost = proxy->host;
      Options().httpProxyPort = proxy->port;
      Options().httpProxyLogin = proxy->login;
      Options().httpProxyPassword = proxy->password;
    } else {
      Options().httpProxyHost.reset();
    }
    Http::ResetCachedUserProxySettings();
  }
  ~UserProxy() {
    Options() = saved_;
    Http::ResetCachedUserProxySettings();
  }

 private:
  SetupOptions saved_;
};

void StoreProxy(const std::string& host, std::uint32_t port, const std::string& password) {
  ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kKey, u"Enabled",
                                          Common::RegValueData(std::uint32_t{1})));
  ASSERT_FALSE(RegTest::WriteString(kKey, u"Host", WideFromUtf8(host)));
  ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kKey, u"Port",
                                          Common::RegValueData(port)));
  ASSERT_FALSE(RegTest::WriteString(kKey, u"Password", WideFromUtf8(password)));
}

std::string Stored(const char16_t* name) {
  Common::String value;
  return RegTest::ReadString(kKey, name, value) ? "<absent>" : RegTest::Utf8(value);
}

bool Contains(const std::string& text, const std::string& line) {
  return text.find(":" + line + "\n") != std::string::npos;
}

class SaveHttpProxyConfigurationTest : public testing::Test {
 protected:
  RegTest::ScopedRegistryRoot root_;
  RecordingWriter writer_;
  test_support::CapturedLog log_;
};

TEST_F(SaveHttpProxyConfigurationTest, NeitherOptionNorStoreWritesNothing) {
  UserProxy none(std::nullopt);
  ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kKey, u"Enabled",
                                          Common::RegValueData(std::uint32_t{0})));
  const std::string before = test_support::ReadFileText(root_.MachineFile("Global"));
  Registration::SaveHttpProxyConfiguration("cloud.example", 1, true, true);
  EXPECT_TRUE(Contains(log_.Text(), "HTTP proxy configuration is not specified")) << log_.Text();
  EXPECT_TRUE(writer_.saves.empty());
  EXPECT_EQ(test_support::ReadFileText(root_.MachineFile("Global")), before);
  EXPECT_EQ(Stored(u"Host"), "<absent>");
}

TEST_F(SaveHttpProxyConfigurationTest, StoredProxyIsWrittenBackAndHandedToEachHome) {
  UserProxy none(std::nullopt);
  StoreProxy("stored proxy", 3128, "");
  Registration::SaveHttpProxyConfiguration("cloud.example", 0, true, true);
  EXPECT_EQ(Stored(u"Host"), "storedproxy");
  ASSERT_EQ(writer_.saves.size(), 2u);
  EXPECT_EQ(writer_.saves[0].home, "/opt/tolvane");
  EXPECT_EQ(writer_.saves[1].home, "/opt/tolvane/management_agent");
  EXPECT_EQ(writer_.saves[0].request.proxy.host, "stored proxy");
  EXPECT_EQ(writer_.saves[0].request.proxy.port, 3128);
  EXPECT_EQ(writer_.saves[0].request.noProxy, "");
  const std::string text = log_.Text();
  EXPECT_TRUE(Contains(text,
                       "Current HTTP proxy configuration: host=<stored proxy> port=<3128> "
                       "login=<> password=<>"))
      << text;
  EXPECT_TRUE(Contains(text, "HTTP proxy configuration saved to Global config"));
  EXPECT_TRUE(Contains(text, "HTTP proxy configuration saved into ostrel config"));
  EXPECT_EQ(text.find("User specified"), std::string::npos);
}

TEST_F(SaveHttpProxyConfigurationTest, OptionWinsOverTheStoredProxyAndSetsTheException) {
  UserProxy user(HttpProxySettings{"option-proxy", 8080, "user", "Sentinel-7f3a"});
  StoreProxy("stored", 3128, "Sentinel-old9");
  Registration::SaveHttpProxyConfiguration("tms.example:9877", 1, true, false);
  EXPECT_EQ(Stored(u"Host"), "option-proxy");
  EXPECT_EQ(Stored(u"Password"), "Sentinel-7f3a");
  ASSERT_EQ(writer_.saves.size(), 1u);
  EXPECT_EQ(writer_.saves[0].home, "/opt/tolvane");
  EXPECT_EQ(writer_.saves[0].request.proxy.login, "user");
  EXPECT_EQ(writer_.saves[0].request.noProxy, "tms.example:9877");
  struct stat st {};
  ASSERT_EQ(stat(root_.MachineFile("Global").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = log_.Text();
  EXPECT_TRUE(Contains(text,
                       "Current HTTP proxy configuration: host=<stored> port=<3128> "
                       "login=<> password=<*************>"))
      << text;
  EXPECT_TRUE(Contains(text,
                       "User specified HTTP proxy configuration: host=<option-proxy> "
                       "port=<8080> login=<user> password=<*************>"));
  EXPECT_TRUE(Contains(text, "HTTP proxy set exception for TMS address 'tms.example:9877'"));
  // No line of the run shows a password.
  EXPECT_EQ(text.find("Sentinel"), std::string::npos) << text;
}

TEST_F(SaveHttpProxyConfigurationTest, OptionWithoutStoreAndNoHomes) {
  UserProxy user(HttpProxySettings{"p", 80, "", ""});
  Registration::SaveHttpProxyConfiguration(nullptr, 1, false, false);
  EXPECT_EQ(Stored(u"Host"), "p");
  EXPECT_TRUE(writer_.saves.empty());
  EXPECT_TRUE(Contains(log_.Text(), "HTTP proxy configuration saved into ostrel config"));
  EXPECT_EQ(log_.Text().find("set exception"), std::string::npos);
}

TEST_F(SaveHttpProxyConfigurationTest, WriterFailureIsAWarningAndStopsLaterHomes) {
  UserProxy user(HttpProxySettings{"p", 80, "", ""});
  writer_.failHome = "/opt/tolvane";
  Registration::SaveHttpProxyConfiguration(nullptr, 0, true, true);
  ASSERT_EQ(writer_.saves.size(), 1u);
  const std::string text = log_.Text();
  EXPECT_TRUE(Contains(text, "Failed to save HTTP proxy configuration into ostrel config")) << text;
  EXPECT_NE(text.find("writer says no"), std::string::npos);
  EXPECT_EQ(text.find("saved into ostrel config"), std::string::npos);
}

TEST(OstrelProxyWriter, UnboundWriterFailsWithItsCode) {
  Registration::OstrelProxyRequest request;
  try {
    Registration::OstrelProxyWriter::Current().Save(request, "/opt/tolvane");
    ADD_FAILURE() << "no error";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.Code(), Registration::kOstrelProxySaveFailed);
    EXPECT_EQ(RegTest::Utf8(error.Message()), "Failed to save the ostrel HTTP proxy settings.");
  }
}

TEST(SaveHttpProxyConfiguration, UnboundWriterBecomesTheWarning) {
  RegTest::ScopedRegistryRoot root;
  test_support::CapturedLog log;
  UserProxy user(HttpProxySettings{"p", 80, "", ""});
  Registration::SaveHttpProxyConfiguration(nullptr, 0, true, false);
  EXPECT_TRUE(Contains(log.Text(), "Failed to save HTTP proxy configuration into ostrel config"));
  EXPECT_NE(log.Text().find("Failed to save the ostrel HTTP proxy settings."), std::string::npos);
}

}  // namespace
