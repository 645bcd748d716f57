// The messages of the direct client's registration: server addresses, the registration body
// and the answers of the account lookup and the registration.
#include <picojson.h>
#include <unistd.h>

#include <array>

#include "agentcore/direct/client_direct.h"
#include "agentcore/direct/direct_answers_impl.h"
#include "agentcore/error/error_codes.h"
#include "agentcore/error/osk_exception.h"
#include "agentcore/util/json_fields.h"
#include "agentcore/util/masked_body.h"

namespace Osk {
namespace {

// Turns registration data into JSON and JSON answers into records, and brings server addresses
// into one form. BuildRegistrationBody writes the request; ParseRegistrationResponse walks the
// answer through an AnswerReader, which owns the parsed tree and throws kBadResponse for a
// required member that is missing or of the wrong type. The address helpers prepare what the
// requests are sent to, and the answer's idp address passes through the same normalising. Nothing
// here sends a request or keeps state between calls.
constexpr const char* kRegistrationPort = ":9877";

[[noreturn]] void BadAnswer(const std::string& text) {
  throw OskErrorException(Code::kBadResponse, text);
}

// Reads one registration answer; every text quotes the body in its masked form.
class AnswerReader {
 public:
  // The masked text is made before parsing, so that each error from here on can quote it. The
  // constructor throws unless the root is an object, which lets Root() take it without a test;
  // '[]' parses but is refused.
  explicit AnswerReader(const std::string& body) : masked_(QuoteAnswer(body, true)) {
    const std::string error = ReadJson(root_, body);
    if (!error.empty() || !root_.is<picojson::object>()) {
      BadAnswer("can't parse json '" + masked_ + "': " + ParseErrorWithoutInput(error));
    }
  }

  const picojson::object& Root() const { return root_.get<picojson::object>(); }

  // The references the getters return point into root_, so the reader must outlive them, and
  // whatever is to last must be copied.
  const picojson::object& Object(const picojson::object& in, const char* name) const {
    const auto found = in.find(name);
    if (found == in.end() || !found->second.is<picojson::object>()) {
      BadAnswer(std::string("can't find '") + name + "' object in json '" + masked_ + "'");
    }
    return found->second.get<picojson::object>();
  }

  // `within` names the object the member belongs to; none for the root.
  const std::string& Text(const picojson::object& in, const char* name,
                          const char* within = nullptr) const {
    const auto found = in.find(name);
    if (found == in.end() || !found->second.is<std::string>())
      BadAnswer(Missing("field", name, within));
    return found->second.get<std::string>();
  }

  const picojson::array& Array(const picojson::object& in, const char* name,
                               const char* within) const {
    const auto found = in.find(name);
    if (found == in.end() || !found->second.is<picojson::array>())
      BadAnswer(Missing("array", name, within));
    return found->second.get<picojson::array>();
  }

 private:
  // For 'client_id' within 'oauth' the text is "can't find 'client_id' field in 'oauth' json
  // '...'"; for a member of the root the object's name is left out.
  std::string Missing(const char* kind, const char* name, const char* within) const {
    std::string text = std::string("can't find '") + name + "' " + kind + " in ";
    if (within != nullptr) text += std::string("'") + within + "' ";
    return text + "json '" + masked_ + "'";
  }

  picojson::value root_;
  std::string masked_;
};

picojson::value Version(const std::string& build, const std::string& releaseId) {
  picojson::object current;
  current["build"] = picojson::value(build);
  current["release_id"] = picojson::value(releaseId);
  picojson::object version;
  version["current"] = picojson::value(current);
  return picojson::value(version);
}

// An empty value leaves the member out, so the server sees it as absent and not as blank.
void SetIfNotEmpty(picojson::object& object, const char* name, const std::string& value) {
  if (!value.empty()) object[name] = picojson::value(value);
}

picojson::value Units(const std::vector<RegistrationUnit>& units) {
  picojson::array array;
  for (const RegistrationUnit& unit : units) {
    picojson::object one;
    one["name"] = picojson::value(unit.name);
    one["version"] = Version(unit.build, unit.releaseId);
    array.emplace_back(one);
  }
  return picojson::value(array);
}

// The gateway as a whole is optional, its contents are not: without a 'zmq_gateway' object the
// response is left as it is, but with one, a missing 'addresses' array or 'public_key' text
// throws. Array elements that are not strings are skipped.
void ReadGateway(const AnswerReader& reader, RegistrationResponse& response) {
  const auto gateway = reader.Root().find("zmq_gateway");
  if (gateway == reader.Root().end() || !gateway->second.is<picojson::object>()) return;
  const picojson::object& object = gateway->second.get<picojson::object>();
  for (const picojson::value& address : reader.Array(object, "addresses", "zmq_gateway")) {
    if (address.is<std::string>()) response.gatewayAddresses.push_back(address.get<std::string>());
  }
  response.gatewayPublicKey = reader.Text(object, "public_key", "zmq_gateway");
}

}  // namespace

std::string NormalizeServerUrl(const std::string& server) {
  if (server.empty()) return server;
  std::string url = server;
  if (!url.starts_with("http://") && !url.starts_with("https://")) url = "https://" + url;
  if (url.back() == '/') url.pop_back();
  return url;
}

std::string WithRegistrationPort(const std::string& address) {
  if (address.empty()) return address;
  const std::size_t scheme = address.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  std::size_t end = address.find_first_of("/?#", start);
  if (end == std::string::npos) end = address.size();
  std::string_view host = std::string_view(address).substr(start, end - start);
  // Cuts off a leading 'user:password@' first, or its colon would be taken for the start of a
  // port.
  const std::size_t user = host.rfind('@');
  if (user != std::string_view::npos) host.remove_prefix(user + 1);
  // A bracketed IPv6 literal holds colons of its own; its port follows the ']'.
  const bool hasPort = host.starts_with('[') ? host.find("]:") != std::string_view::npos
                                             : host.find(':') != std::string_view::npos;
  if (hasPort) return address;
  return address.substr(0, end) + kRegistrationPort + address.substr(end);
}

// The id, hostname, core_version and platform members are written even when their texts are empty,
// the others only when they hold something. picojson keeps members in a std::map, so the order of
// the assignments does not affect the text.
std::string ClientDirect::BuildRegistrationBody(const RegistrationRequest& request) {
  picojson::object body;
  SetIfNotEmpty(body, "cluster_id", request.clusterId);
  body["core_version"] = Version(request.coreBuild, request.coreReleaseId);
  SetIfNotEmpty(body, "deployment_tag", request.deploymentTag);
  body["hostname"] = picojson::value(request.hostname);
  body["id"] = picojson::value(request.id);
  SetIfNotEmpty(body, "oauth_client_secret", request.oauthClientSecret);
  picojson::object platform;
  platform["arch"] = picojson::value(request.platformArch);
  platform["family"] = picojson::value(request.platformFamily);
  platform["name"] = picojson::value(request.platformName);
  body["platform"] = picojson::value(platform);
  SetIfNotEmpty(body, "tenant_id", request.tenantId);
  if (!request.units.empty()) body["units"] = Units(request.units);
  SetIfNotEmpty(body, "zmq_agent_public_key", request.agentPublicKey);
  return picojson::value(body).serialize(false);
}

RegistrationResponse ClientDirect::ParseRegistrationResponse(const std::string& body) {
  const AnswerReader reader(body);
  const picojson::object& root = reader.Root();
  RegistrationResponse response;
  const picojson::object& oauth = reader.Object(root, "oauth");
  response.clientId = reader.Text(oauth, "client_id", "oauth");
  response.clientSecret = reader.Text(oauth, "client_secret", "oauth");
  response.tenantId = reader.Text(reader.Object(root, "tenant"), "id", "tenant");
  response.registrationId = reader.Text(root, "registration_id");
  const picojson::object& idp = reader.Object(root, "idp");
  response.idpAddress = NormalizeServerUrl(reader.Text(idp, "address", "idp"));
  response.idpName = reader.Text(idp, "name", "idp");
  ReadGateway(reader, response);
  return response;
}

void CheckSecretAnswerStatus(const OskResponse& response) {
  // Only 200 to 299 pass; a redirect such as 302 is an error here too.
  if (response.status >= 200 && response.status <= 299) return;
  throw OskErrorException(response, true);
}

// The address is returned as the answer gives it; RegistrationBase normalises it and checks its
// scheme before use.
std::string ParseAccountServerUrl(const std::string& body) {
  picojson::value value;
  const std::string error = ReadJson(value, body);
  if (!error.empty() || !value.is<picojson::object>()) {
    BadAnswer("can't parse json '" + QuoteAnswer(body, false) + "': " + error);
  }
  const std::string* url = FindText(value.get<picojson::object>(), "server_url");
  if (url == nullptr) {
    BadAnswer("can't find 'server_url' field in json '" + QuoteAnswer(body, false) + "'");
  }
  return *url;
}

std::string HostName() {
  std::array<char, 64> name{};
  if (gethostname(name.data(), name.size()) != 0) return std::string();
  // POSIX does not promise a closing zero when the name is cut, so the last byte is set; at most
  // 63 characters are returned.
  name.back() = '\0';
  return name.data();
}

}  // namespace Osk
