// The inside of the enrollment-token client, for the tests of this folder: the options
// its transport gets and the request path of a token.
#pragma once

#include <memory>
#include <string>

#include "http/curl/global_options.h"
#include "registration/enrollment/enrollment_token_api.h"

namespace EnterpriseInstaller {

class EnrollmentTokenApiImpl final : public EnrollmentTokenApi {
 public:
  EnrollmentTokenApiImpl(const std::string& address, const std::string& caFile,
                         const HttpProxySettings& proxy, const std::string& token);
  Common::String GetTenantUUID() const override { return tenantUuid_; }
  Common::String GetTenantName() const override { return tenantName_; }

 private:
  void ReadReply(std::int64_t status, const std::string& body);

  Common::String tenantUuid_;
  Common::String tenantName_;
};

std::shared_ptr<Http::Curl::GlobalOptions> MakeEnrollmentOptions(const std::string& caFile,
                                                                 const HttpProxySettings& proxy);

// "api/agent_manager/v2/enrollment_tokens/" and the token as one escaped path segment.
std::string EnrollmentTokenPath(const std::string& token);

}  // namespace EnterpriseInstaller
