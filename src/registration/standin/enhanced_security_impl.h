// Inside the enhanced-security client: what makes the clients CreateEnhancedSecurityApi
// returns (empty: the client of the service), which the test hooks of
// enhanced_security_testing.h set.
#pragma once

#include <functional>
#include <memory>

#include "registration/standin/registration_standin.h"

namespace EnhancedSecurity {

using ApiFactory = std::function<std::unique_ptr<EnhancedSecurityApi>()>;
ApiFactory& ApiFactorySlot();

}  // namespace EnhancedSecurity
