// The inside of the enhanced-security client, for the tests of this folder: the client
// object, its status check and reply parse, and its error kind.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "core/error/error.h"
#include "http/transport/transport.h"
#include "registration/agentcore/agent_core_front.h"
#include "registration/security/enhanced_security_api.h"

namespace EnhancedSecurity {

class EnhancedSecurityApiImpl final : public EnhancedSecurityApi {
 public:
  bool IsEnhancedSecurityEnabled() override;
  PasswordValidationResult ValidatePassword(const Common::String& password) override;
  void SetPassword(const Common::String& password) override;

  // The agent-core front, made on the first call; a failure leaves none for the next try.
  Registration::AgentCoreFront& GetClient();

 private:
  Http::TransportResult Send(const char* method, const std::string& path, const std::string& body);

  std::unique_ptr<Registration::AgentCoreFront> client_;
};

// An error of this client: the message with the parameters "request" (the path), "code"
// (the HTTP status) and "response" (the reply body).
Common::Error MakeRequestError(std::uint32_t code, const Common::String& message,
                               const std::string& request, std::int64_t status,
                               const std::string& response, const Common::ErrorSite& site);

// 0x2E70002 for a status outside 200 to 299, the secrets of the request masked in the
// body it names.
void CheckHttpStatus(const Common::ErrorSite& site, const std::string& request,
                     const Http::TransportResult& result,
                     const std::vector<std::string>& secrets = {});

// Null for an empty body; 0xAC0004 with the reader's messages for one that is not JSON.
Json::Value ParseJson(const std::vector<std::uint8_t>& body);

}  // namespace EnhancedSecurity
