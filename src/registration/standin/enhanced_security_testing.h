// For tests only: the clients CreateEnhancedSecurityApi makes, so that a test answers for
// the enhanced-security service (the program never includes this).
//
//   EnhancedSecurity::SetApiFactoryForTesting([] { return std::make_unique<FakeApi>(); });
#pragma once

#include <functional>
#include <memory>

#include "registration/standin/registration_standin.h"

namespace EnhancedSecurity {

// Null: the client of the service again.
using ApiFactory = std::function<std::unique_ptr<EnhancedSecurityApi>()>;
void SetApiFactoryForTesting(ApiFactory factory);

}  // namespace EnhancedSecurity
