/*
 * Checks how Registration::SaveHttpProxyConfiguration picks a proxy, stores it in the machine
 * registry and hands it to an ostrel writer for each agent home. A proxy set through
 * Http::SetUserProxySettings is process-wide and wins over the one stored under kKey, so each test
 * sets or clears it before the call. The tests of the first fixture put a RecordingWriter in place
 * of the built-in writer and look at the requests it received. Those of the second keep the
 * built-in writer, point both home paths at temporary directories and read the files back. Both
 * also judge the run by its captured log lines.
 */
#include "registration/proxy/http_proxy_configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "agentcore/capi/osk.h"
#include "agentcore/proxy/ostrel_proxy_settings.h"
#include "agentcore/records/osk_records.h"
#include "config/registry/registry_test_util.h"
#include "http/proxy/http_proxy_store.h"
#include "registration/proxy/ostrel_proxy_writer.h"
#include "support/agent_proxy_file.h"
#include "support/captured_log.h"
#include "support/osk_settings.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

// The helpers and the function under test have to agree on this key; with another one StoreProxy
// would fill a place the code does not read.
const Common::String kKey = u"Software\\Tolvane\\Global\\HttpProxy";

// Records each save; throws the error given for the home named.
class RecordingWriter final : public Registration::OstrelProxyWriter {
 public:
  // Install returns the writer it replaces, kept here for the destructor. previous_ is declared
  // last, so saves and failHome are already constructed when Install is handed this object.
  RecordingWriter() : previous_(Install(this)) {}
  // Puts the earlier writer back, so later tests do not call into a destroyed object. Nested
  // recorders would have to go in reverse order of creation.
  ~RecordingWriter() override { Install(previous_); }

  void Save(const Registration::OstrelProxyRequest& request, const std::string& home) override {
    // Recorded before the throw, so a failed attempt counts too: the failure test expects exactly
    // one entry, the home that failed.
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
  // Empty by default, which equals none of the homes passed here, so the writer throws only after
  // a test sets it.
  std::string failHome;

 private:
  OstrelProxyWriter* previous_;
};

// The operator's proxy as the entry hands it over, for one test.
class UserProxy {
 public:
  // Sets process-wide state, and the destructor clears it instead of restoring an earlier value.
  // Two of these alive at once would therefore leave the outer one without its proxy.
  explicit UserProxy(std::optional<HttpProxySettings> proxy) {
    Http::SetUserProxySettings(std::move(proxy));
  }
  ~UserProxy() { Http::SetUserProxySettings(std::nullopt); }
};

// Stores an enabled proxy without a login, which is why the log lines below show login=<>. The
// writes return something that is true on failure, hence ASSERT_FALSE. A failed assertion leaves
// only this helper; the calling test runs on.
void StoreProxy(const std::string& host, std::uint32_t port, const std::string& password) {
  ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kKey, u"Enabled",
                                          Common::RegValueData(std::uint32_t{1})));
  ASSERT_FALSE(RegTest::WriteString(kKey, u"Host", WideFromUtf8(host)));
  ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kKey, u"Port",
                                          Common::RegValueData(port)));
  ASSERT_FALSE(RegTest::WriteString(kKey, u"Password", WideFromUtf8(password)));
}

// A failed read gives "<absent>", which keeps a missing value apart from one stored as an empty
// string.
std::string Stored(const char16_t* name) {
  Common::String value;
  return RegTest::ReadString(kKey, name, value) ? "<absent>" : RegTest::Utf8(value);
}

// The colon before and the newline after make the text match the whole message at the end of a log
// line, so a longer message that merely contains it does not count.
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
  // Enabled 0 makes the store count as having no proxy. The write also gives the Global file some
  // content to compare after the call.
  ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kKey, u"Enabled",
                                          Common::RegValueData(std::uint32_t{0})));
  const std::string before = test_support::ReadFileText(root_.MachineFile("Global"));
  Registration::SaveHttpProxyConfiguration("cloud.example", 1, true, true);
  EXPECT_TRUE(Contains(log_.Text(), "HTTP proxy configuration is not specified")) << log_.Text();
  EXPECT_TRUE(writer_.saves.empty());
  // Comparing the whole file catches a write of any value, not just of Host.
  EXPECT_EQ(test_support::ReadFileText(root_.MachineFile("Global")), before);
  EXPECT_EQ(Stored(u"Host"), "<absent>");
}

TEST_F(SaveHttpProxyConfigurationTest, StoredProxyIsWrittenBackAndHandedToEachHome) {
  UserProxy none(std::nullopt);
  StoreProxy("stored proxy", 3128, "");
  Registration::SaveHttpProxyConfiguration("cloud.example", 0, true, true);
  // The registry gets the host without its space, while the writer below still receives "stored
  // proxy" as it was read.
  EXPECT_EQ(Stored(u"Host"), "storedproxy");
  ASSERT_EQ(writer_.saves.size(), 2u);
  EXPECT_EQ(writer_.saves[0].home, "/opt/tolvane");
  EXPECT_EQ(writer_.saves[1].home, "/opt/tolvane/management_agent");
  EXPECT_EQ(writer_.saves[0].request.proxy.host, "stored proxy");
  EXPECT_EQ(writer_.saves[0].request.proxy.port, 3128);
  // An address was passed, but the second argument is 0, so no exception is requested.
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
  // The operator's proxy also replaces the stored one in the registry, so a later run without the
  // option would find it there.
  EXPECT_EQ(Stored(u"Host"), "option-proxy");
  EXPECT_EQ(Stored(u"Password"), "Sentinel-7f3a");
  // The last argument is false, which leaves out the management_agent home.
  ASSERT_EQ(writer_.saves.size(), 1u);
  EXPECT_EQ(writer_.saves[0].home, "/opt/tolvane");
  EXPECT_EQ(writer_.saves[0].request.proxy.login, "user");
  EXPECT_EQ(writer_.saves[0].request.noProxy, "tms.example:9877");
  struct stat st {};
  ASSERT_EQ(stat(root_.MachineFile("Global").c_str(), &st), 0);
  // The file now holds the proxy password, so only its owner may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = log_.Text();
  // Both passwords are 13 characters long, and the empty one in the test above is shown as <>. A
  // password of another length may need another mask here.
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
  // The second argument asks for an exception, but with a null address there is none to set and no
  // line about it. With both homes switched off the writer is not called, yet the success line
  // still appears because nothing failed.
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
  // The exception does not leave SaveHttpProxyConfiguration, and the first failure ends the loop
  // over the homes: /opt/tolvane/management_agent is not tried.
  ASSERT_EQ(writer_.saves.size(), 1u);
  const std::string text = log_.Text();
  EXPECT_TRUE(Contains(text, "Failed to save HTTP proxy configuration into ostrel config")) << text;
  EXPECT_NE(text.find("writer says no"), std::string::npos);
  // This fragment occurs only in the success line; the warning reads "configuration into", so it
  // cannot match by accident.
  EXPECT_EQ(text.find("saved into ostrel config"), std::string::npos);
}

// The built-in writer is the agent core's: with both components each home gets its
// http-proxy.yaml (the owner's only), the exception address's host as its no-proxy entry,
// and the library's home setting stays the one it was.
class AgentCoreProxyFiles : public ::testing::Test {
 protected:
  static std::string ProxyFile(const test_support::TempDir& home) {
    return home.File("var/ostrel/http-proxy.yaml");
  }

  RegTest::ScopedRegistryRoot root_;
  test_support::CapturedLog log_;
  test_support::ScopedOskSettings settings_;
  test_support::TempDir agent_;
  test_support::TempDir management_;
  // Uses agent_.path(), so agent_ must stay declared above it. Members go in reverse order, so the
  // path override is lifted before the directory is removed.
  test_support::ScopedSystemPath agentHome_{Common::SystemPath::kAgentHome, agent_.path()};
  test_support::ScopedSystemPath managementHome_{Common::SystemPath::kMgmtAgentHome,
                                                 management_.path()};
};

TEST_F(AgentCoreProxyFiles, BothHomesGetTheProxyAndTheHomeSettingStays) {
  UserProxy user(HttpProxySettings{"proxy.example", 3128, "corp\\ann", "p@ss:w/rd"});
  // A home unlike either target, so a save that switches the library's home and forgets to put it
  // back shows up below.
  osk_set_home_path("/opt/elsewhere");
  Registration::SaveHttpProxyConfiguration("gateway.example:8443", 1, true, true);
  EXPECT_TRUE(Contains(log_.Text(), "HTTP proxy configuration saved into ostrel config"))
      << log_.Text();
  EXPECT_EQ(Osk::GlobalSettings().homePath, "/opt/elsewhere");
  for (const test_support::TempDir* home : {&agent_, &management_}) {
    struct stat info {};
    ASSERT_EQ(stat(ProxyFile(*home).c_str(), &info), 0) << home->path();
    // The mask 07777 also covers the setuid, setgid and sticky bits, which must be clear as well.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    test_support::AgentProxyFile written = test_support::ReadAgentProxyFile(home->path());
    // The backslash becomes %5C, '@' %40, ':' %3A and '/' %2F. Left as they are, the '@' and ':'
    // of the password could be taken for the separators before the host and the port.
    EXPECT_EQ(written.https, "corp%5Cann:p%40ss%3Aw%2Frd@proxy.example:3128");
    EXPECT_EQ(written.http, written.https);
    EXPECT_EQ(written.noProxy, "gateway.example");
    // The struct takes pointers to writable characters, so a string literal would not do.
    char none[] = "";
    // Decodes the written entry again, which shows that the escaping loses nothing of the login or
    // password.
    const HttpProxySettings back =
        ToHttpProxySettings(osk_http_proxy_t{none, written.https.data(), none});
    EXPECT_EQ(back.login, "corp\\ann");
    EXPECT_EQ(back.password, "p@ss:w/rd");
  }
}

TEST_F(AgentCoreProxyFiles, AFailingWriteBecomesTheWarningWithoutThePassword) {
  // An unclosed YAML sequence: the file already in place cannot be parsed, and the save fails on
  // it.
  test_support::WriteFileText(ProxyFile(agent_), "- [\n");
  UserProxy user(HttpProxySettings{"proxy.example", 3128, "ann", "s3cret"});
  Registration::SaveHttpProxyConfiguration(nullptr, 0, true, false);
  const std::string text = log_.Text();
  EXPECT_TRUE(Contains(text, "Failed to save HTTP proxy configuration into ostrel config")) << text;
  EXPECT_NE(text.find("Failed to save the ostrel HTTP proxy settings. Error message: '"),
            std::string::npos);
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  // The failed save leaves the earlier file as it was, neither emptied nor partly rewritten.
  EXPECT_EQ(test_support::ReadFileText(ProxyFile(agent_)), "- [\n");
}

// A port no TCP port has is refused, not cut to 16 bits (70000 would become 4464 and
// send the agent core to another port); 65535 still goes through.
TEST_F(AgentCoreProxyFiles, APortAbove65535IsRefusedNotCut) {
  // Cut to 16 bits, -1 would become 65535, a valid port, so negative values need the check as much
  // as large ones.
  for (const int port : {70000, -1}) {
    SCOPED_TRACE(port);
    UserProxy user(HttpProxySettings{"proxy.example", port, "", ""});
    Registration::SaveHttpProxyConfiguration(nullptr, 0, true, false);
    EXPECT_TRUE(Contains(log_.Text(), "Failed to save HTTP proxy configuration into ostrel config"))
        << log_.Text();
    struct stat info {};
    // stat has to fail: the refusal comes before a file is created in the home.
    EXPECT_NE(stat(ProxyFile(agent_).c_str(), &info), 0);
  }
  // The loop's UserProxy objects are gone by now, so none of their destructors can clear this one.
  UserProxy user(HttpProxySettings{"proxy.example", 65535, "", ""});
  Registration::SaveHttpProxyConfiguration(nullptr, 0, true, false);
  // Without login and password the entry has no '@' part, just host and port.
  EXPECT_EQ(test_support::ReadAgentProxyFile(agent_.path()).https, "proxy.example:65535");
}

}  // namespace
