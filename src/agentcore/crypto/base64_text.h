// Base64 texts of byte strings over the core's codec: the standard alphabet with "="
// padding (RFC 4648 section 4), and the URL-safe form of JSON Web Tokens and Keys without
// padding (section 5), whose decoder restores the padding first.
//
//   Osk::Base64Encode("unit:7");            // "dW5pdDo3"
//   Osk::Base64UrlDecode("AQAB");           // "\x01\x00\x01"
#pragma once

#include <string>
#include <string_view>

namespace Osk {

std::string Base64Encode(std::string_view bytes);
std::string Base64UrlEncode(std::string_view bytes);
// Throws std::runtime_error for a text that is not base64url.
std::string Base64UrlDecode(std::string_view text);

}  // namespace Osk
