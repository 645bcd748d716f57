/*
 * Reads error output without throwing on malformed text: what cannot be parsed becomes a null
 * value, a zero code or an empty string. Callers usually split the status from the reply first and
 * then parse the reply as JSON.
 */
#include "registration/strategy/tool_output.h"

#include "core/text/parse.h"
#include "registration/web/json_reply.h"

Json::Value ParseJsonBody(const std::string& text) {
  if (text.empty()) return Json::Value();
  Json::Value root;
  std::string errors;
  if (!Registration::ReadJson(text, root, errors)) return Json::Value();
  return root;
}

CodeAndMessage ParseCodeAndMessage(const std::string& text) {
  CodeAndMessage result;
  const std::size_t semicolon = text.find(';');
  if (semicolon == std::string::npos) {
    result.message = text;
    return result;
  }
  std::size_t digits = 0;
  while (digits < semicolon &&
         (text[digits] == ' ' || (text[digits] >= '\t' && text[digits] <= '\r'))) {
    ++digits;
  }
  std::size_t end = digits;
  while (end < semicolon && text[end] >= '0' && text[end] <= '9') ++end;
  // For "  400;bad" digits is 2 and end is 5, so "400" is converted; for ";bad" both are 0 and the
  // code keeps its 0.
  if (end > digits) StringToUInt32A(text.c_str() + digits, end - digits, result.code);
  result.message = text.substr(semicolon + 1);
  return result;
}

std::string JsonStringMember(const Json::Value& value, const char* name) {
  if (!value.isObject()) return "";
  const Json::Value& member = value[name];
  if (member.isNull() || !member.isConvertibleTo(Json::stringValue)) return "";
  return member.asString();
}

Json::Value FindInnermostSubError(const Json::Value& value) {
  if (!value.isObject() || value["suberror"].isNull()) return value;
  const Json::Value inner = FindInnermostSubError(Json::Value(value["suberror"]));
  // An innermost error without text gives way to its parent: with A holding B ("b") and B holding
  // C (""), B returns itself and A returns B.
  return JsonStringMember(inner, "text").empty() ? value : inner;
}
