/*
 * Maps the stored configuration documents to plain records and back. A load opens a document by
 * its short name, reads the keys one by one with a default for each missing one, and returns a
 * value that keeps no tie to the document. A save loads the document again, changes its own keys
 * in it and writes it back, which is why foreign keys survive. The registration is read from three
 * layouts but written in the newest, so the first save also migrates an older file.
 */
#include "agentcore/config/stored_settings.h"

#include "agentcore/config/config_parser.h"

namespace Osk {
namespace {

constexpr const char* kAddressesV1 = "registration/metadata/zmq_gateway/addresses";
constexpr const char* kAddressesV0 = "registration/zeromqgateway/addresses";

struct ClientKeys {
  const char* idpAddress;
  const char* idpName;
  const char* clientId;
  const char* clientSecret;
};
// Layouts 0 and 1 keep the client values in reg.yml, layout 2 in oauth.yml.
constexpr ClientKeys kClientKeysInReg = {"oauth/idp/addr", "oauth/idp/name", "oauth/client/id",
                                         "oauth/client/secret"};
constexpr ClientKeys kClientKeysInOauth = {"idp/addr", "idp/name", "client/id", "client/secret"};

// Indexed("a/b", 2) gives "a/b[2]", the name[N] form that key paths use for a sequence element.
std::string Indexed(const char* prefix, std::size_t i) {
  return std::string(prefix) + "[" + std::to_string(i) + "]";
}

// Elements addresses[0], [1], ... up to the first missing one; an element that is not a
// text fails.
std::vector<std::string> ReadAddresses(const ConfigParser& reg, const char* prefix) {
  std::vector<std::string> addresses;
  for (std::size_t i = 0;; ++i) {
    // No count is stored, so the failed lookup is the normal end of the loop: with two addresses,
    // [0] and [1] are appended and [2] throws, which returns both. Other exception types pass
    // through to the caller.
    try {
      addresses.push_back(ConfigGetString(reg, Indexed(prefix, i)));
    } catch (const ConfigParserException&) {
      return addresses;
    }
  }
}

// Each field is overwritten, with an empty text where the key is missing, so nothing from an
// earlier load remains in them.
void ReadClientValues(const ConfigParser& config, const ClientKeys& keys, RegistrationData& data) {
  data.idpAddress = ConfigGetStringOr(config, keys.idpAddress, "");
  data.idpName = ConfigGetStringOr(config, keys.idpName, "");
  data.clientId = ConfigGetStringOr(config, keys.clientId, "");
  data.clientSecret = ConfigGetStringOr(config, keys.clientSecret, "");
}

// Lets WriteRegistration run alike on a new document and on one of an older layout, where
// different subtrees exist.
void RemoveIfPresent(ConfigParser& config, const std::string& keyPath) {
  try {
    ConfigRemove(config, keyPath);
  } catch (const ConfigParserException&) {
    // Nothing to remove.
  }
}

void WriteRegistration(ConfigParser& reg, const RegistrationData& data) {
  // The version must change together with the removals below: under an older number the next load
  // would look for the client values in the "oauth" subtree of this document, which is about to
  // go.
  ConfigSetInt(reg, "version", 2);
  for (const char* old : {"oauth", "registration/zeromqgateway", "registration/zeromqclient"}) {
    RemoveIfPresent(reg, old);
  }
  ConfigSetBool(reg, "registration/iscloud", data.isCloud);
  ConfigSetString(reg, "registration/server", data.serverAddress);
  ConfigSetString(reg, "registration/clusterid", data.clusterId);
  ConfigSetString(reg, "registration/tenantid", data.tenantId);
  // The old list goes first because setting elements does not shorten it. With three addresses
  // stored and one to write, [1] and [2] would otherwise stay, and ReadAddresses would return them
  // as current.
  RemoveIfPresent(reg, kAddressesV1);
  for (std::size_t i = 0; i < data.gatewayAddresses.size(); ++i) {
    ConfigSetString(reg, Indexed(kAddressesV1, i), data.gatewayAddresses[i]);
  }
  ConfigSetString(reg, "registration/metadata/zmq_gateway/public_key", data.gatewayPublicKey);
  ConfigSetString(reg, "registration/client_metadata/zmq_agent_public_key", data.agentPublicKey);
  ConfigSetString(reg, "registration/deploymenttag", data.deploymentTag);
  ConfigSetString(reg, "id", data.agentId);
}

}  // namespace

RegistrationData LoadRegistrationData() {
  RegistrationData data;
  ConfigHandle reg = LoadOskConfig("reg");
  // An empty document ends the load here, before oauth.yml is opened, so client values stored
  // there are not returned without a registration.
  if (ConfigIsEmpty(*reg)) return data;
  // The version decides two things separately: the gateway and agent key paths change at 1, the
  // place of the client values at 2. A document of version 1 thus has its addresses read from the
  // newer path but its client secret still from reg.yml.
  const std::int32_t version = ConfigGetIntOr(*reg, "version", 0);
  data.isCloud = ConfigGetBoolOr(*reg, "registration/iscloud", false);
  data.serverAddress = ConfigGetStringOr(*reg, "registration/server", "");
  data.clusterId = ConfigGetStringOr(*reg, "registration/clusterid", "");
  data.tenantId = ConfigGetStringOr(*reg, "registration/tenantid", "");
  data.gatewayAddresses = ReadAddresses(*reg, version > 0 ? kAddressesV1 : kAddressesV0);
  data.gatewayPublicKey =
      ConfigGetStringOr(*reg,
                        version >= 1 ? "registration/metadata/zmq_gateway/public_key"
                                     : "registration/zeromqgateway/publickey",
                        "");
  data.agentPublicKey =
      ConfigGetStringOr(*reg,
                        version >= 1 ? "registration/client_metadata/zmq_agent_public_key"
                                     : "registration/zeromqclient/publickey",
                        "");
  data.deploymentTag = ConfigGetStringOr(*reg, "registration/deploymenttag", "");
  data.agentId = ConfigGetStringOr(*reg, "id", "");
  if (version < 2) {
    ReadClientValues(*reg, kClientKeysInReg, data);
  } else {
    // The temporary handle lives until the end of the full statement, so the document is still
    // there while ReadClientValues reads it.
    ReadClientValues(*LoadOskConfig("oauth"), kClientKeysInOauth, data);
  }
  return data;
}

void SaveRegistrationData(const RegistrationData& data) {
  // The two documents are saved one after the other, not as a unit. An exception from the first
  // save skips the second.
  ConfigHandle reg = LoadOskConfig("reg");
  WriteRegistration(*reg, data);
  ConfigSave(*reg);
  ConfigHandle oauth = LoadOskConfig("oauth");
  ConfigSetString(*oauth, kClientKeysInOauth.idpAddress, data.idpAddress);
  ConfigSetString(*oauth, kClientKeysInOauth.idpName, data.idpName);
  ConfigSetString(*oauth, kClientKeysInOauth.clientId, data.clientId);
  ConfigSetString(*oauth, kClientKeysInOauth.clientSecret, data.clientSecret);
  ConfigSave(*oauth);
}

// Assigning a new record also resets fields that are added to the struct later.
void ClearRegistrationData(RegistrationData& data) { data = RegistrationData(); }

TlsSettings LoadTlsSettings() {
  TlsSettings tls;
  ConfigHandle ostrel = LoadOskConfig("ostrel");
  if (ConfigIsEmpty(*ostrel)) return tls;
  // The stored switches turn checks off while the record's fields turn them on, hence the
  // negation: a missing key reads as false and leaves the check on. The three are independent
  // here, so "insecure-skip-verify" alone leaves verifyHost and verifyPeer true.
  tls.verify = !ConfigGetBoolOr(*ostrel, "tls/insecure-skip-verify", false);
  tls.verifyHost = !ConfigGetBoolOr(*ostrel, "tls/insecure-skip-verify-host", false);
  tls.verifyPeer = !ConfigGetBoolOr(*ostrel, "tls/insecure-skip-verify-peer", false);
  tls.httpProxy = ConfigGetStringOr(*ostrel, "env/http-proxy", "");
  return tls;
}

std::string LoadProxyConfig() {
  ConfigHandle proxy = LoadOskConfig("http-proxy");
  if (ConfigIsEmpty(*proxy)) return std::string();
  return ConfigGetStringOr(*proxy, "http-proxy", "");
}

// An empty proxy is stored as an empty value and the key stays; LoadProxyConfig returns the same
// empty text for both cases.
void SaveProxyConfig(const std::string& proxy) {
  ConfigHandle config = LoadOskConfig("http-proxy");
  ConfigSetString(*config, "http-proxy", proxy);
  ConfigSave(*config);
}

}  // namespace Osk
