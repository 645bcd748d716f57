/*
 * Turns the JSON reader's two ways of failing, a returned text and an exception, into one returned
 * text, and looks up text members without throwing when they are absent or of another type.
 */
#include "agentcore/util/json_fields.h"

#include <exception>
#include <new>

namespace Osk {

std::string ReadJson(picojson::value& value, const std::string& text) {
  try {
    return picojson::parse(value, text);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // picojson's overflow_error has no text of its own.
    value = picojson::value();
    // An empty text would tell the caller that the parse succeeded.
    const std::string what = e.what();
    return what.empty() ? "a number out of range" : what;
  }
}

const std::string* FindText(const picojson::object& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->second.is<std::string>()) return nullptr;
  return &found->second.get<std::string>();
}

std::string TextOrEmpty(const picojson::object& object, const char* name) {
  const std::string* text = FindText(object, name);
  return text != nullptr ? *text : std::string();
}

}  // namespace Osk
