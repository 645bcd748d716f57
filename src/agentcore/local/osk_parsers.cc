/*
 * Turns the JSON bodies of the service's answers into records for the client. Each parser reads
 * the body, insists on an object at the top and picks out members by name. A required member that
 * is missing or of the wrong type is logged and thrown as kBadResponse, while an optional text
 * becomes empty. Where an answer may legitimately hold nothing, an empty or "null" body gives an
 * empty record. Bodies that may carry secrets are logged masked or not at all. The parsers share
 * no state.
 */
#include "agentcore/local/osk_parsers.h"

#include <picojson.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "agentcore/error/error_codes.h"
#include "agentcore/error/osk_exception.h"
#include "agentcore/error/osk_log.h"
#include "agentcore/util/json_fields.h"
#include "agentcore/util/masked_body.h"

namespace Osk {
namespace {

// The attribute lets parsers that return a value end with this call and no return statement. It
// logs nothing, so callers write their log line first.
[[noreturn]] void BadResponse() { throw OskErrorException(Code::kBadResponse, std::string()); }

// The body as an object, or a failure logged with "can't parse json '" and the body.
bool ParseObject(const std::string& body, picojson::value& value) {
  const std::string error = ReadJson(value, body);
  // Parsing alone is not enough: a body like [1] is valid JSON, but reading it as an object would
  // fail.
  if (!error.empty() || !value.is<picojson::object>()) {
    OskLog(kLogError, "can't parse json '", QuoteAnswer(body, false), "': ", error);
    return false;
  }
  return true;
}

// Must be tested before ParseObject, which refuses both forms. The comparison is exact, so "null"
// with a blank around it still ends as a bad response.
bool IsNullOrEmpty(const std::string& body) { return body.empty() || body == "null"; }

// Status and registration answers as an object. A registration answer may carry secrets:
// it is quoted in its masked form only.
picojson::object ParseResponseObject(const std::string& body, bool carriesSecrets) {
  picojson::value value;
  const std::string error = ReadJson(value, body);
  // Returns a copy, because the parsed value ends with this function.
  if (error.empty() && value.is<picojson::object>()) return value.get<picojson::object>();
  // The parser's message can quote the input, so for a body with secrets it is stripped as well as
  // the body being masked.
  OskLog(kLogError, "can't parse the response '", QuoteAnswer(body, carriesSecrets),
         "': ", carriesSecrets ? ParseErrorWithoutInput(error) : error);
  BadResponse();
}

// Keeps the later conversion to nanoseconds within 64 bits: the largest result, 2,147,483,647 s,
// becomes about 2.1e18 ns, below the limit of about 9.2e18. An input of 3,000,000,000 comes out as
// 2,147,483,647.
std::int64_t ClampToInt32(std::int64_t value) {
  return std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max());
}

}  // namespace

ClientCredentials ParseClientCredentials(const std::string& body) {
  picojson::value value;
  const std::string error = ReadJson(value, body);
  if (error.empty() && value.is<picojson::object>()) {
    const picojson::object& object = value.get<picojson::object>();
    const std::string* id = FindText(object, "client_id");
    const std::string* secret = FindText(object, "client_secret");
    // Both texts are required; one without the other falls through to the failure below.
    if (id != nullptr && secret != nullptr) return {*id, *secret};
  }
  // The body carries the secret: neither it nor the parser's quote of it is logged.
  OskLog(kLogError, "can't parse client ID and secret", error.empty() ? "" : ": ",
         ParseErrorWithoutInput(error));
  BadResponse();
}

AccessToken ParseTokenResponse(const std::string& body) {
  picojson::value value;
  const std::string error = ReadJson(value, body);
  if (error.empty() && value.is<picojson::object>()) {
    const picojson::object& object = value.get<picojson::object>();
    const std::string* token = FindText(object, "access_token");
    const auto expires = object.find("expires_in");
    // The lifetime must be a JSON integer: 3600 passes, while "3600" as a text or 3600.5 is
    // refused.
    if (token != nullptr && expires != object.end() && expires->second.is<std::int64_t>()) {
      const std::int64_t seconds = ClampToInt32(expires->second.get<std::int64_t>());
      // Stores a point on the steady clock, not a duration, so changes to the wall clock don't
      // shift it. A lifetime of 3600 gives now plus 3,600,000,000,000 ns; a negative one gives a
      // moment already past.
      return {"bearer", *token, SteadyNowNs() + seconds * 1'000'000'000};
    }
  }
  // The body may hold the token and is not quoted. When the JSON was valid but a member was wrong,
  // the line ends without a detail.
  OskLog(kLogError, "can't parse json", error.empty() ? "" : ": ", ParseErrorWithoutInput(error));
  BadResponse();
}

std::string ParseServerId(const std::string& body) {
  picojson::value value;
  if (!ParseObject(body, value)) BadResponse();
  const std::string* id = FindText(value.get<picojson::object>(), "id");
  // The pointer refers into the parsed value, so the text is copied out before that value goes.
  if (id != nullptr) return *id;
  OskLog(kLogError, "can't parse json '", QuoteAnswer(body, false), "'");
  BadResponse();
}

UnitEnvironmentTexts ParseUnitEnvironment(const std::string& body) {
  if (IsNullOrEmpty(body)) return {};
  picojson::value value;
  if (!ParseObject(body, value)) BadResponse();
  const picojson::object& object = value.get<picojson::object>();
  // Filled by position: the order here must match the order of the record's members.
  return {TextOrEmpty(object, "workingDirectory"), TextOrEmpty(object, "libraryDirectory"),
          TextOrEmpty(object, "logDirectory"), TextOrEmpty(object, "tempDirectory"),
          TextOrEmpty(object, "configDirectory")};
}

ProxyTexts ParseProxyConfig(const std::string& body) {
  if (IsNullOrEmpty(body)) return {};
  picojson::value value;
  if (!ParseObject(body, value)) BadResponse();
  const picojson::object& object = value.get<picojson::object>();
  const auto proxy = object.find("proxy");
  // A missing proxy object is no error but means that no proxy is set. With
  // {"proxy":{"http":"a:1"}} the result is "a:1" and two empty texts.
  if (proxy == object.end() || !proxy->second.is<picojson::object>()) return {};
  const picojson::object& texts = proxy->second.get<picojson::object>();
  return {TextOrEmpty(texts, "http"), TextOrEmpty(texts, "https"), TextOrEmpty(texts, "noProxy")};
}

UpstreamStatus ParseUpstreamStatus(const std::string& body) {
  const picojson::object object = ParseResponseObject(body, false);
  const auto upstream = object.find("upstream");
  if (upstream == object.end() || !upstream->second.is<picojson::object>()) {
    OskLog(kLogError, "upstream is not available: '", QuoteAnswer(body, false), "'");
    // A separate code lets callers tell an unregistered agent from a malformed answer.
    throw OskErrorException(Code::kNotRegistered, "ostrel is not registered");
  }
  const picojson::object& state = upstream->second.get<picojson::object>();
  const auto online = state.find("online");
  const auto connected = state.find("connected");
  // Both flags must be present as booleans; a missing one is not read as false.
  if (online == state.end() || !online->second.is<bool>() || connected == state.end() ||
      !connected->second.is<bool>()) {
    OskLog(kLogError, "status response is malformed: '", QuoteAnswer(body, false), "'");
    BadResponse();
  }
  return {online->second.get<bool>(), connected->second.get<bool>()};
}

RegistrationRecord ParseRegistration(const std::string& body) {
  const picojson::object object = ParseResponseObject(body, true);
  const auto cloud = object.find("cloud");
  const std::string* server = FindText(object, "server");
  const std::string* tenantId = FindText(object, "tenantId");
  // These three members are required. The tenant UUID and the cluster id may be missing and are
  // then empty.
  if (cloud == object.end() || !cloud->second.is<bool>() || server == nullptr ||
      tenantId == nullptr) {
    OskLog(kLogError, "registration response malformed '", QuoteAnswer(body, true), "'");
    BadResponse();
  }
  return {cloud->second.get<bool>(), *server, *tenantId, TextOrEmpty(object, "tenantUUID"),
          TextOrEmpty(object, "clusterId")};
}

ZmqGatewayRecord ParseZmqGateway(const std::string& body) {
  if (IsNullOrEmpty(body)) return {};
  picojson::value value;
  if (!ParseObject(body, value)) BadResponse();
  const picojson::object& object = value.get<picojson::object>();
  ZmqGatewayRecord record;
  const auto addresses = object.find("addresses");
  if (addresses != object.end() && addresses->second.is<picojson::array>()) {
    for (const picojson::value& address : addresses->second.get<picojson::array>()) {
      // The first text in the list wins and other kinds are skipped: [5, "a", "b"] gives "a".
      // Without any text the address stays empty, and the public key is still read.
      if (!address.is<std::string>()) continue;
      record.address = address.get<std::string>();
      break;
    }
  }
  record.publicKey = TextOrEmpty(object, "publicKey");
  return record;
}

EnrollmentInfoHandle ParseEnrollmentInfo(const std::string& body) {
  const picojson::object object = ParseResponseObject(body, false);
  const auto enrollment = object.find("enrollment");
  // No enrollment object is a normal state, reported as a null handle. An object whose "server" is
  // not a text counts as malformed and throws.
  if (enrollment == object.end() || !enrollment->second.is<picojson::object>()) return nullptr;
  const std::string* server = FindText(enrollment->second.get<picojson::object>(), "server");
  if (server == nullptr) {
    OskLog(kLogError, "enrollment server field is not a string: '", QuoteAnswer(body, false), "'");
    BadResponse();
  }
  // Owned by the handle before the copy is made, so a throwing copy does not leak it.
  EnrollmentInfoHandle info(new EnrollmentInfo);
  info->server = DupCString(*server);
  return info;
}

}  // namespace Osk
