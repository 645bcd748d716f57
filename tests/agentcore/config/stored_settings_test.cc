#include "agentcore/config/stored_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ios>

#include "agentcore/config/config_parser.h"
#include "support/agent_home.h"

namespace {

constexpr const char* kLayout0 =
    "registration:\n"
    "  iscloud: true\n"
    "  server: https://cloud.example\n"
    "  clusterid: c1\n"
    "  tenantid: t1\n"
    "  deploymenttag: tag\n"
    "  zeromqgateway:\n"
    "    addresses: [tcp://g1:1, tcp://g2:2]\n"
    "    publickey: gateway-key\n"
    "  zeromqclient:\n"
    "    publickey: agent-key\n"
    "oauth:\n"
    "  idp: {addr: https://idp, name: idp-name}\n"
    "  client: {id: client-id, secret: client-secret}\n"
    "id: agent-1\n"
    "other: kept\n";

Osk::RegistrationData Layout0Record() {
  Osk::RegistrationData data;
  data.isCloud = true;
  data.serverAddress = "https://cloud.example";
  data.clusterId = "c1";
  data.tenantId = "t1";
  data.gatewayAddresses = {"tcp://g1:1", "tcp://g2:2"};
  data.gatewayPublicKey = "gateway-key";
  data.agentPublicKey = "agent-key";
  data.deploymentTag = "tag";
  data.idpAddress = "https://idp";
  data.idpName = "idp-name";
  data.clientId = "client-id";
  data.clientSecret = "client-secret";
  data.agentId = "agent-1";
  return data;
}

bool Has(const char* name, const std::string& keyPath) {
  const Osk::ConfigHandle config = Osk::LoadOskConfig(name);
  try {
    Osk::ResolveConfigPath(*config, keyPath, false);
    return true;
  } catch (const Osk::ConfigParserException&) {
    return false;
  }
}

TEST(RegistrationData, MissingFilesGiveTheEmptyRecord) {
  test_support::AgentHome home;
  EXPECT_EQ(Osk::LoadRegistrationData(), Osk::RegistrationData());
}

TEST(RegistrationData, Layout0LoadsAndSavesAsLayout2WithOauthYml) {
  test_support::AgentHome home;
  home.Write("var/ostrel/reg.yml", kLayout0);
  EXPECT_EQ(Osk::LoadRegistrationData(), Layout0Record());
  Osk::SaveRegistrationData(Layout0Record());
  const Osk::ConfigHandle reg = Osk::LoadOskConfig("reg");
  EXPECT_EQ(Osk::ConfigGetIntOr(*reg, "version", 0), 2);
  EXPECT_EQ(Osk::ConfigGetStringList(*reg, "registration/metadata/zmq_gateway/addresses"),
            (std::vector<std::string>{"tcp://g1:1", "tcp://g2:2"}));
  EXPECT_EQ(Osk::ConfigGetString(*reg, "registration/metadata/zmq_gateway/public_key"),
            "gateway-key");
  EXPECT_EQ(Osk::ConfigGetString(*reg, "registration/client_metadata/zmq_agent_public_key"),
            "agent-key");
  EXPECT_EQ(Osk::ConfigGetString(*reg, "other"), "kept");
  for (const char* gone : {"oauth", "registration/zeromqgateway", "registration/zeromqclient"}) {
    EXPECT_FALSE(Has("reg", gone)) << gone;
  }
  const Osk::ConfigHandle oauth = Osk::LoadOskConfig("oauth");
  EXPECT_EQ(Osk::ConfigGetString(*oauth, "idp/addr"), "https://idp");
  EXPECT_EQ(Osk::ConfigGetString(*oauth, "idp/name"), "idp-name");
  EXPECT_EQ(Osk::ConfigGetString(*oauth, "client/id"), "client-id");
  EXPECT_EQ(Osk::ConfigGetString(*oauth, "client/secret"), "client-secret");
  EXPECT_EQ(home.Read("var/ostrel/reg.yml").find("client-secret"), std::string::npos);
  EXPECT_EQ(Osk::LoadRegistrationData(), Layout0Record());
}

TEST(RegistrationData, Layout1KeepsTheClientValuesInRegYml) {
  test_support::AgentHome home;
  home.Write("var/ostrel/reg.yml",
             "version: 1\n"
             "registration:\n"
             "  metadata: {zmq_gateway: {addresses: [a1], public_key: gk}}\n"
             "  client_metadata: {zmq_agent_public_key: ak}\n"
             "oauth: {client: {id: cid}}\n");
  home.Write("var/ostrel/oauth.yml", "client: {id: not-read}\n");
  const Osk::RegistrationData data = Osk::LoadRegistrationData();
  EXPECT_EQ(data.gatewayAddresses, std::vector<std::string>{"a1"});
  EXPECT_EQ(data.gatewayPublicKey, "gk");
  EXPECT_EQ(data.agentPublicKey, "ak");
  EXPECT_EQ(data.clientId, "cid");
}

TEST(RegistrationData, OneAddressSavedOverThreeLeavesOne) {
  test_support::AgentHome home;
  Osk::RegistrationData data;
  data.gatewayAddresses = {"a", "b", "c"};
  Osk::SaveRegistrationData(data);
  data.gatewayAddresses = {"only"};
  Osk::SaveRegistrationData(data);
  EXPECT_EQ(Osk::LoadRegistrationData().gatewayAddresses, std::vector<std::string>{"only"});
  data.gatewayAddresses.clear();
  Osk::SaveRegistrationData(data);
  EXPECT_FALSE(Has("reg", "registration/metadata/zmq_gateway/addresses"));
}

TEST(RegistrationData, ANullAddressFailsTheLoad) {
  test_support::AgentHome home;
  home.Write("var/ostrel/reg.yml",
             "version: 2\nregistration: {metadata: {zmq_gateway: {addresses: [a, ~, c]}}}\n");
  EXPECT_THROW(Osk::LoadRegistrationData(), YAML::TypedBadConversion<std::string>);
  home.Write("var/ostrel/reg.yml", "version: two\n");
  EXPECT_THROW(Osk::LoadRegistrationData(), YAML::TypedBadConversion<int>);
}

TEST(RegistrationData, AClearedAndSavedRecordLeavesEmptyValues) {
  test_support::AgentHome home;
  Osk::RegistrationData data = Layout0Record();
  Osk::SaveRegistrationData(data);
  Osk::ClearRegistrationData(data);
  EXPECT_EQ(data, Osk::RegistrationData());
  Osk::SaveRegistrationData(data);
  EXPECT_EQ(Osk::LoadRegistrationData(), Osk::RegistrationData());
  const Osk::ConfigHandle reg = Osk::LoadOskConfig("reg");
  EXPECT_EQ(Osk::ConfigGetString(*reg, "id"), "");
  EXPECT_EQ(Osk::ConfigGetString(*reg, "registration/server"), "");
  EXPECT_FALSE(Osk::ConfigGetBoolOr(*reg, "registration/iscloud", true));
  const Osk::ConfigHandle oauth = Osk::LoadOskConfig("oauth");
  EXPECT_EQ(Osk::ConfigGetString(*oauth, "client/secret"), "");
}

TEST(RegistrationData, AFailedSaveOfRegYmlLeavesOauthYml) {
  test_support::AgentHome home;
  home.Write("var/ostrel/oauth.yml", "client: {id: before}\n");
  home.Write("var/ostrel/reg.yml.tmp/keep", "blocks the replacement");
  EXPECT_THROW(Osk::SaveRegistrationData(Layout0Record()), std::ios_base::failure);
  EXPECT_EQ(home.Read("var/ostrel/oauth.yml"), "client: {id: before}\n");
}

TEST(TlsSettings, SwitchesAndProxyOfOstrelYaml) {
  test_support::AgentHome home;
  const Osk::TlsSettings defaults = Osk::LoadTlsSettings();
  EXPECT_TRUE(defaults.verify && defaults.verifyHost && defaults.verifyPeer);
  EXPECT_EQ(defaults.httpProxy, "");
  home.Write("etc/ostrel.yaml", "tls:\n  insecure-skip-verify-peer: true\nenv: {http-proxy: p}\n");
  const Osk::TlsSettings tls = Osk::LoadTlsSettings();
  EXPECT_TRUE(tls.verify);
  EXPECT_TRUE(tls.verifyHost);
  EXPECT_FALSE(tls.verifyPeer);
  EXPECT_EQ(tls.httpProxy, "p");
  home.Write("etc/ostrel.yaml", "tls:\n  insecure-skip-verify: sometimes\n");
  EXPECT_THROW(Osk::LoadTlsSettings(), YAML::TypedBadConversion<bool>);
}

TEST(ProxyConfig, LoadAndSaveTheHttpProxyKey) {
  test_support::AgentHome home;
  EXPECT_EQ(Osk::LoadProxyConfig(), "");
  home.Write("var/ostrel/http-proxy.yaml", "http-proxy:\n");
  EXPECT_THROW(Osk::LoadProxyConfig(), YAML::TypedBadConversion<std::string>);
  home.Write("var/ostrel/http-proxy.yaml", "http-proxy: \"\"\n");
  EXPECT_EQ(Osk::LoadProxyConfig(), "");
  home.Write("var/ostrel/http-proxy.yaml", "https-proxy: s\nno-proxy: [h1]\n");
  test_support::ScopedUmask umask(0);
  Osk::SaveProxyConfig("http://user:pass@proxy:3128");
  EXPECT_EQ(Osk::LoadProxyConfig(), "http://user:pass@proxy:3128");
  EXPECT_EQ(home.Read("var/ostrel/http-proxy.yaml"),
            "https-proxy: s\nno-proxy: [h1]\nhttp-proxy: http://user:pass@proxy:3128");
  struct stat info;
  ASSERT_EQ(stat(home.File("var/ostrel/http-proxy.yaml").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

}  // namespace
