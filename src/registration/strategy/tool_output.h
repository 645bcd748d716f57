// The two readers of the registration tool's error output: its JSON text (never an
// exception for text that is not JSON) and its "status;reply" form, and the innermost
// sub-error of a server's error object, whose text the error display shows.
//
//   CodeAndMessage reply = ParseCodeAndMessage("400;{\"error_description\": \"bad\"}");
//   Json::Value body = ParseJsonBody(reply.message);   // null when it is not JSON
//   std::string text = FindInnermostSubError(body["origin"])["text"].asString();
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

struct CodeAndMessage {
  std::uint32_t code = 0;
  std::string message;
};

// The root of `text` as jsoncpp reads it (comments allowed); the null value for an empty
// text or one that is not JSON.
Json::Value ParseJsonBody(const std::string& text);

// Split at the first ';': the decimal number before it (white space first, digits up to
// the first other character, 0 without digits, the low 32 bits) and the text after it.
// Without ';' the code is 0 and the message the whole text.
CodeAndMessage ParseCodeAndMessage(const std::string& text);

// The value itself when its "suberror" is null or missing; else the innermost sub-error
// of that member when its "text" is not empty, else the value itself.
Json::Value FindInnermostSubError(const Json::Value& value);

// The member `name` of an object as a string; "" when the value is no object or the
// member is missing, null or of a kind that is no text (an object or an array).
std::string JsonStringMember(const Json::Value& value, const char* name);
