// Random identifiers of the agent-core client: a version-4 UUID (RFC 4122, variant 1) in
// its 36-character lower-case text form, its 122 random bits from OpenSSL's generator.
//
//   std::string id = Osk::MakeRandomUuid();   // "3f2b9c1e-07d4-4a8e-9b21-5c6d7e8f9a0b"
#pragma once

#include <string>

namespace Osk {

// Throws RsaException with OpenSSL's text when the generator has no bytes to give.
std::string MakeRandomUuid();

}  // namespace Osk
