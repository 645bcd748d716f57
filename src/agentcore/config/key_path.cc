#include "agentcore/config/key_path.h"

#include <cstdlib>

#include "agentcore/util/string_list.h"

namespace Osk {

std::vector<std::string> SplitKeyPath(const std::string& keyPath) {
  return SplitList(keyPath, '/');
}

IndexedKey ParseIndexedKey(const std::string& component) {
  const std::string body = component.substr(0, component.size() - 1);
  const std::size_t open = body.rfind('[');
  if (open == std::string::npos) return {body, 0};
  return {body.substr(0, open), std::atoi(body.c_str() + open + 1)};
}

}  // namespace Osk
