// For tests only: the clients CreateEnhancedSecurityApi makes, so that a test answers for
// the enhanced-security service; the run's reset puts the client of the service back. The
// definition is in the registration library's test hooks, which the program does not link.
//
//   EnhancedSecurity::SetApiFactoryForTesting([] { return std::make_unique<FakeApi>(); });
#pragma once

#include "registration/standin/enhanced_security_impl.h"

namespace EnhancedSecurity {

// Null: the client of the service again.
void SetApiFactoryForTesting(ApiFactory factory);

}  // namespace EnhancedSecurity
