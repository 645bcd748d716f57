/*
 * Asks the cloud service for the tenant behind an enrollment token and turns the reply into two
 * stored strings. CreateEnrollmentTokenApi constructs the client, whose constructor builds the
 * transport, sends one GET and passes status and body to ReadReply. The checks there run from
 * status to body to JSON shape to members, and the first that fails throws. Errors of type
 * Common::Error pass back through the factory function, which masks the token's path before they
 * reach the caller.
 */
#include "registration/enrollment/enrollment_token_api.h"

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/format/template/string_format.h"
#include "core/text/string_helpers.h"
#include "core/text/utf.h"
#include "http/curl/curl_transport.h"
#include "http/uri/uri_encoding.h"
#include "registration/enrollment/enrollment_token_api_impl.h"
#include "registration/web/json_reply.h"
#include "registration/web/secret_mask.h"
#include "registration/web/web_bodies.h"

namespace EnterpriseInstaller {
namespace {

constexpr const char* kSource = "enterprise/installer/enrollment_token_api/enrollment_token_api";

Common::String Formatted(MessageId id, const std::string& argument) {
  InstSupp::StringFormat format(GetMessageStringW(id));
  format.AddArgument(argument.c_str());
  return format.Pattern();
}

[[noreturn]] void Raise(std::uint32_t code, const Common::String& text, const char* function) {
  throw Common::Error(code, text.c_str(), MV_SITE(function));
}

}  // namespace

std::shared_ptr<Http::Curl::GlobalOptions> MakeEnrollmentOptions(const std::string& caFile,
                                                                 const HttpProxySettings& proxy) {
  auto options = std::make_shared<Http::Curl::GlobalOptions>();
  if (!proxy.host.empty()) options->SetProxySettings(proxy);
  options->SetCaFile(caFile);
  // With libcurl, 2 demands that the certificate names the host being contacted, while the peer
  // option below demands a chain to a trusted authority. Either one alone would accept a server
  // that is not the addressed one.
  options->SetVerifyHost(2);
  options->SetVerifyPeer(1);
  // libcurl would guess plain http for an address without a scheme, and the token would
  // travel in clear; an explicit http:// stays the operator's choice.
  options->SetDefaultProtocol("https");
  return options;
}

// The request and the masking in CreateEnrollmentTokenApi both take the path from here. They must
// stay the same text, or the mask would not find the encoded token in an error.
std::string EnrollmentTokenPath(const std::string& token) {
  return "api/agent_manager/v2/enrollment_tokens/" + Http::EncodeSymbols(token, 0);
}

EnrollmentTokenApiImpl::EnrollmentTokenApiImpl(const std::string& address,
                                               const std::string& caFile,
                                               const HttpProxySettings& proxy,
                                               const std::string& token) {
  Http::Curl::TransportFactory factory(MakeEnrollmentOptions(caFile, proxy));
  const std::unique_ptr<Http::Transport> transport = factory.Create({address, 443}, {});
  Http::TransportRequest request;
  request.path = EnrollmentTokenPath(token);
  const Http::TransportResult result = transport->Get(request);
  ReadReply(result.status, BytesToString(result.body));
}

void EnrollmentTokenApiImpl::ReadReply(std::int64_t status, const std::string& body) {
  const char* function = "EnrollmentTokenApiImpl";
  // The status is judged before the body, so a 404 with an HTML page is reported as status 404 and
  // not as broken JSON.
  if (status < 200 || status > 299) {
    Raise(kEnrollmentStatusFailed, Formatted(MSG_ENROLLMENT_STATUS_FAILED, std::to_string(status)),
          function);
  }
  if (body.empty())
    Raise(kEnrollmentEmptyResponse, GetMessageStringW(MSG_ENROLLMENT_EMPTY_RESPONSE), function);
  const Json::Value root = Registration::ParseJsonReply(body, MV_SITE(function));
  // A reply such as [] is valid JSON but has no named members, so it is refused before
  // GetStringOption looks any up.
  if (!root.isObject()) {
    Raise(kEnrollmentUnexpectedJson, GetMessageStringW(MSG_ENROLLMENT_UNEXPECTED_JSON), function);
  }
  tenantUuid_ = WideFromUtf8(GetStringOption(root, "tenant_uuid"));
  tenantName_ = WideFromUtf8(GetStringOption(root, "tenant_name"));
}

std::string GetStringOption(const Json::Value& object, const std::string& name) {
  // Missing must be told from null before the lookup, because the const operator[] of JsonCpp
  // gives a null value for an absent member.
  if (!object.isMember(name)) {
    Raise(kEnrollmentOptionNotFound, Formatted(MSG_ENROLLMENT_OPTION_NOT_FOUND, name),
          "GetStringOption");
  }
  const Json::Value& value = object[name];
  if (value.isString()) return value.asString();
  if (value.isNull()) return "";
  if (value.isBool()) return value.asBool() ? "true" : "false";
  // Numbers, arrays and objects end here: "tenant_name": 42 is an error, not the text "42".
  Raise(kEnrollmentOptionNotString, Formatted(MSG_ENROLLMENT_OPTION_NOT_STRING, name),
        "GetStringOption");
}

std::unique_ptr<EnrollmentTokenApi> CreateEnrollmentTokenApi(const std::string& address,
                                                             const std::string& caFile,
                                                             const HttpProxySettings& proxy,
                                                             const std::string& token) {
  try {
    // The request is sent inside this constructor call, so it has to stay within the try for its
    // errors to be masked.
    return std::make_unique<EnrollmentTokenApiImpl>(address, caFile, proxy, token);
  } catch (const Common::Error& error) {
    // A transfer error names the request's URL, which holds the token as its last segment.
    throw Registration::MaskSecrets(error, {EnrollmentTokenPath(token)},
                                    EnrollmentTokenPath("") + Registration::kSecretMask);
  }
}

}  // namespace EnterpriseInstaller
