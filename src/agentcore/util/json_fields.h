// The members of a JSON object that the answer parsers read again and again: a text member
// that may be missing or of another type.
//
//   const std::string* id = Osk::FindText(object, "client_id");   // null when not a text
//   std::string rn = Osk::TextOrEmpty(entry, "rn");
#pragma once

#include <picojson.h>

#include <string>

namespace Osk {

// The member's text; null when it is missing or not a text.
const std::string* FindText(const picojson::object& object, const char* name);
// The member's text; empty when it is missing or not a text.
std::string TextOrEmpty(const picojson::object& object, const char* name);

}  // namespace Osk
