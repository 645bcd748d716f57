#include "agentcore/util/json_fields.h"

namespace Osk {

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
