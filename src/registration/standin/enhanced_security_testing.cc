/*
 * Puts the given factory into the slot that the client's implementation also reads.
 */
#include "registration/standin/enhanced_security_testing.h"

#include <utility>

namespace EnhancedSecurity {

void SetApiFactoryForTesting(ApiFactory factory) { ApiFactorySlot() = std::move(factory); }

}  // namespace EnhancedSecurity
