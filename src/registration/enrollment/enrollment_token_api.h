// The enrollment-token API client: asks the cloud service which tenant an enrollment token
// belongs to. The whole exchange happens while the client is made, so a client that exists
// holds the tenant's UUID and name. The token never appears in an error it throws.
//
//   std::unique_ptr<EnterpriseInstaller::EnrollmentTokenApi> api =
//       EnterpriseInstaller::CreateEnrollmentTokenApi(address, caFile, proxy, token);
//   Common::String name = api->GetTenantName();
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/base/non_copyable.h"
#include "core/text/common_string.h"
#include "http/proxy/http_proxy_settings.h"

namespace EnterpriseInstaller {

inline constexpr std::uint32_t kEnrollmentStatusFailed = 0x31A0001;
inline constexpr std::uint32_t kEnrollmentEmptyResponse = 0x31A0002;
inline constexpr std::uint32_t kEnrollmentUnexpectedJson = 0x31A0003;
inline constexpr std::uint32_t kEnrollmentOptionNotFound = 0x31A0004;
inline constexpr std::uint32_t kEnrollmentOptionNotString = 0x31A0005;

class EnrollmentTokenApi : public Common::NonCopyable {
 public:
  virtual ~EnrollmentTokenApi() = default;
  virtual Common::String GetTenantUUID() const = 0;
  virtual Common::String GetTenantName() const = 0;
};

// GET api/agent_manager/v2/enrollment_tokens/<token> at the cloud address (port 443; an
// address without a scheme is https), trusting `caFile` (empty: the transport's default
// trust sources) and going through `proxy` when its host is not empty. Throws the errors
// above, 0xAC0004 for a reply that is not JSON, and the transport's errors, all with the
// token masked.
std::unique_ptr<EnrollmentTokenApi> CreateEnrollmentTokenApi(const std::string& address,
                                                             const std::string& caFile,
                                                             const HttpProxySettings& proxy,
                                                             const std::string& token);

// The member `name` of `object` as text: a string, "" for null, "true" or "false" for a
// boolean; 0x31A0004 when it is missing, 0x31A0005 for any other kind.
std::string GetStringOption(const Json::Value& object, const std::string& name);

}  // namespace EnterpriseInstaller
