// The enhanced-security client: asks whether the tenant demands encrypted backups, lets the
// service judge an encryption password and hands it the accepted one. Every request goes
// to the local agent-core service (unit "installer"); the client is made on the first
// request. A password travels only in request bodies, never in an error it throws.
//
//   auto api = EnhancedSecurity::CreateEnhancedSecurityApi();
//   if (api->IsEnhancedSecurityEnabled() && api->ValidatePassword(typed).isPasswordValid) {
//     api->SetPassword(typed);
//   }
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/non_copyable.h"
#include "core/text/common_string.h"

namespace EnhancedSecurity {

inline constexpr std::uint32_t kUnexpectedResponse = 0x2E70001;
inline constexpr std::uint32_t kConnectionFailed = 0x2E70002;  // a status outside 2xx
inline constexpr std::uint32_t kUnknownValue = 0x2E70003;

enum class PasswordComplexity : std::int32_t { Weak = 0, Satisfactory = 1, Strong = 2 };

struct PasswordValidationResult {
  bool isPasswordValid = false;
  PasswordComplexity complexity = PasswordComplexity::Weak;
  bool shortPassword = false;
  bool upperCaseLetterIsAbsent = false;
  bool lowerCaseLetterIsAbsent = false;
  bool base10DigitIsAbsent = false;
  bool nonAlphaNumericIsAbsent = false;
};

class EnhancedSecurityApi : public Common::NonCopyable {
 public:
  virtual ~EnhancedSecurityApi() = default;
  // False without a request when the agent core holds no registration.
  virtual bool IsEnhancedSecurityEnabled() = 0;
  virtual PasswordValidationResult ValidatePassword(const Common::String& password) = 0;
  virtual void SetPassword(const Common::String& password) = 0;
};

// A new client owned by the caller; making it sends nothing.
std::unique_ptr<EnhancedSecurityApi> CreateEnhancedSecurityApi();

}  // namespace EnhancedSecurity
