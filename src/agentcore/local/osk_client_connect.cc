// The local-service client's five ways of connecting, and its access tokens.
#include <picojson.h>

#include "agentcore/capi/copy_out.h"
#include "agentcore/crypto/rsa_key_pair.h"
#include "agentcore/error/error_codes.h"
#include "agentcore/error/osk_log.h"
#include "agentcore/local/osk_client.h"
#include "agentcore/local/osk_requests.h"
#include "agentcore/util/json_fields.h"
#include "agentcore/util/masked_body.h"

namespace Osk {
namespace {

// The text "tempDirectory" of an environment answer: the directory of the shared key pair.
std::string ParseTempDirectory(const std::string& body) {
  picojson::value value;
  const std::string error = ReadJson(value, body);
  // Valid JSON of another kind, such as an array, is refused as well, since the member lookup
  // below needs an object.
  if (!error.empty() || !value.is<picojson::object>()) {
    OskLog(kLogError, "can't parse json '", QuoteAnswer(body, false), "': ", error);
    throw OskErrorException(Code::kBadResponse, std::string());
  }
  const picojson::object& object = value.get<picojson::object>();
  const auto directory = object.find("tempDirectory");
  if (directory == object.end() || !directory->second.is<std::string>()) {
    OskLog(kLogError, "can't find  '", QuoteAnswer(body, false), "': ", error);
    throw OskErrorException(Code::kBadResponse, std::string());
  }
  return directory->second.get<std::string>();
}

}  // namespace

void OskClient::RegisterClient(const OskRequest& clientsRequest) {
  const ClientCredentials credentials = ParseClientCredentials(PerformWithRetries(clientsRequest));
  // Stored before the refresh, because RefreshToken passes empty arguments and so takes the pair
  // from the store.
  SetCredentials(credentials.clientId, credentials.clientSecret);
  RefreshToken();
}

void OskClient::ConnectSingleSignOn() {
  OskRequest request = BuildClientsRequest();
  // No user, password or header line is added here, unlike in the other modes that ask for client
  // credentials.
  request.overSocket = true;
  RegisterClient(request);
  // Set after the sign-on has succeeded; a failed attempt leaves the earlier mode for Reconnect to
  // repeat.
  mode_ = ConnectMode::kSingleSignOn;
}

void OskClient::ConnectUserPassword(const std::string& user, const std::string& password) {
  OskRequest request = BuildClientsRequest();
  request.user = user;
  request.password = password;
  RegisterClient(request);
  mode_ = ConnectMode::kUserPassword;
  // Kept for Reconnect, which calls this method again with them.
  user_ = user;
  password_ = password;
}

void OskClient::ConnectBearer(const std::string& token) {
  OskRequest request = BuildClientsRequest();
  request.headerLines.push_back("Authorization: Bearer " + token);
  RegisterClient(request);
  mode_ = ConnectMode::kBearer;
  bearerToken_ = token;
}

void OskClient::ConnectClientCredentials(const std::string& clientId,
                                         const std::string& clientSecret) {
  // The given pair is tried with a token request first. On a first connect, a rejected pair throws
  // here and nothing is stored; no reconnect is tried, since the mode is still kNotConnected.
  RequestClientToken(clientId, clientSecret, std::string());
  SetCredentials(clientId, clientSecret);
  mode_ = ConnectMode::kClientCredentials;
  connectClientId_ = clientId;
  connectClientSecret_ = clientSecret;
}

void OskClient::ConnectKeyPair(const RsaKeyPair* keyPair) {
  if (keyPair != nullptr) {
    ConnectWithKeyPair(*keyPair);
    // Copied before the old pair is released: Reconnect passes keyPair_ itself, so releasing first
    // would leave nothing valid to copy. The client owns the copy, and the destructor releases it.
    RsaKeyPair* copy = CopyRsaKeyPair(*keyPair).release();
    releaseKeyPair_(keyPair_);
    keyPair_ = copy;
    return;
  }
  // Without a pair from the caller, the service's environment answer names the directory of the
  // shared one. That pair lives until the end of this call and is not kept, so a reconnect with a
  // null keyPair_ loads it anew.
  const std::string directory = ParseTempDirectory(PerformWithRetries(BuildEnvRequest()));
  const RsaKeyPairHandle shared = LoadSharedKeyPair(directory);
  ConnectWithKeyPair(*shared);
}

void OskClient::ConnectWithKeyPair(const RsaKeyPair& keyPair) {
  // Built for each connect from the unit's name and the key pair, so a reconnect presents a new
  // assertion.
  const std::string assertion = BuildClientAssertion(connection_->GetUnitName(), keyPair);
  OskRequest request = BuildClientsRequest();
  request.headerLines.push_back("Authorization: Bearer pki." + assertion);
  const ClientCredentials credentials = ParseClientCredentials(PerformWithRetries(request));
  SetCredentials(credentials.clientId, credentials.clientSecret);
  mode_ = ConnectMode::kKeyPair;
  RefreshToken();
}

std::string OskClient::RefreshToken() {
  // Empty id and secret select the stored pair, and the empty scope is passed on as it is. The new
  // token also replaces the cached one.
  return RequestClientToken(std::string(), std::string(), std::string());
}

// Sends straight through the connection and not through Execute, which calls RefreshToken itself
// on a 401 and would otherwise nest. Its two recoveries, for rejected credentials and for an
// unsupported protocol, each allow one more request.
std::string OskClient::RequestClientToken(const std::string& clientId,
                                          const std::string& clientSecret,
                                          const std::string& scope) {
  ClientCredentials credentials{clientId, clientSecret};
  // The id decides alone: when it is empty, a secret passed by the caller is replaced too.
  if (credentials.clientId.empty()) credentials = GetCredentials();
  if (credentials.clientId.empty() || credentials.clientSecret.empty()) {
    throw OskErrorException(Code::kBadCredentials, std::string());
  }
  OskRequest request =
      BuildClientCredentialsTokenRequest(credentials.clientId, credentials.clientSecret, scope);
  std::string body;
  try {
    body = connection_->PerformRequestForBody(request);
  } catch (const OskErrorException& e) {
    // Before the first connect there is no sign-on to repeat, so the error goes to the caller.
    // During a reconnect the call to Reconnect throws its reentrancy error, which ends the
    // recursion.
    if (IsInvalidClientError(e) && mode_ != ConnectMode::kNotConnected) {
      OskLog(kLogWarning,
             "token request failed with 401. Client Id and Secret are expired or not valid. "
             "Trying to reconnect...");
      Reconnect();
      OskLog(kLogInfo, "reconnected, now repeat a token's request..");
      // The repeated sign-on has stored its credentials, so the request must be rebuilt; the old
      // one still carries the rejected pair.
      credentials = GetCredentials();
      request =
          BuildClientCredentialsTokenRequest(credentials.clientId, credentials.clientSecret, scope);
      body = connection_->PerformRequestForBody(request);
      OskLog(kLogInfo, "new token has been received");
    } else if (e.Code() == Code::kUnsupportedProtocol) {
      OskLog(kLogWarning, "token request failed with unsupported protocol error. Try again...");
      body = connection_->PerformRequestForBody(request);
    } else {
      throw;
    }
  }
  const AccessToken token = ParseTokenResponse(body);
  // Reached after a successful parse, so a malformed answer leaves the cached token in place.
  StoreToken(token);
  return token.accessToken;
}

void OskClient::GetAuthToken(char* buffer, const std::string& scope, std::size_t size,
                             std::size_t* needed) {
  const ClientCredentials credentials = GetCredentials();
  if (credentials.clientId.empty() || credentials.clientSecret.empty()) {
    throw OskErrorException(Code::kBadCredentials, std::string());
  }
  // Asks the service for a token on each call instead of reading the cache.
  CopyStringOut(RequestClientToken(credentials.clientId, credentials.clientSecret, scope), buffer,
                size, needed);
}

void OskClient::GetGlobalAuthToken(char* buffer, const std::string& scope, std::size_t size,
                                   std::size_t* needed) {
  std::string body;
  const auto exchange = [&] {
    Execute(
        [&] {
          // The client's own access token is the assertion. Reading it inside the action lets the
          // second exchange pick up the refreshed one.
          const std::string assertion = GetCachedAccessToken();
          body = connection_->PerformRequestForBody(BuildJwtBearerTokenRequest(assertion, scope));
        },
        SelectRetryPolicy(*this, nullptr));
  };
  try {
    exchange();
  } catch (const OskErrorException& e) {
    // Execute has already dealt with a 401; here a 400 gets the same remedy, once. A 400 from the
    // second exchange goes to the caller.
    if (e.HttpStatus() != 400) throw;
    OskLog(kLogWarning, "failed to perform request: Bad Request (400). ", e.what());
    OskLog(kLogWarning, "refreshing token and trying one more time...");
    RefreshToken();
    exchange();
  }
  // The result is not stored: the cache keeps the client's own token, which the next call needs as
  // its assertion.
  CopyStringOut(ParseTokenResponse(body).accessToken, buffer, size, needed);
}

void OskClient::GetOAuth2Id(char* buffer, std::size_t size, std::size_t* needed) {
  // Answers from the stored pair without a request; the text is empty before the first connect.
  CopyStringOut(GetCredentials().clientId, buffer, size, needed);
}

void OskClient::GetOAuth2Secret(char* buffer, std::size_t size, std::size_t* needed) {
  CopyStringOut(GetCredentials().clientSecret, buffer, size, needed);
}

}  // namespace Osk
