// The one reader of the answers' JSON, and the members of a JSON object that the answer
// parsers read again and again: a text member that may be missing or of another type.
//
//   picojson::value value;
//   const std::string error = Osk::ReadJson(value, body);   // "" when it is JSON
//   const std::string* id = Osk::FindText(object, "client_id");   // null when not a text
//   std::string rn = Osk::TextOrEmpty(entry, "rn");
#pragma once

#include <picojson.h>

#include <string>

namespace Osk {

// Reads the text into `value`: the reader's error text, or "" when the text is JSON. What
// the reader throws instead of answering (a number beyond a double, "1e999") is an error
// text like any other, so that every answer parser refuses such an answer as it refuses
// one that is no JSON; only a failed allocation passes.
std::string ReadJson(picojson::value& value, const std::string& text);

// The member's text; null when it is missing or not a text.
const std::string* FindText(const picojson::object& object, const char* name);
// The member's text; empty when it is missing or not a text.
std::string TextOrEmpty(const picojson::object& object, const char* name);

}  // namespace Osk
