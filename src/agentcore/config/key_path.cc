#include "agentcore/config/key_path.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "agentcore/util/string_list.h"

namespace Osk {

std::vector<std::string> SplitKeyPath(const std::string& keyPath) {
  return SplitList(keyPath, '/');
}

IndexedKey ParseIndexedKey(const std::string& component) {
  const std::string body = component.substr(0, component.size() - 1);
  const std::size_t open = body.rfind('[');
  if (open == std::string::npos) return {body, 0};
  // atoi's reading, with an index beyond the 32 bits held at the nearest end instead of
  // overflowing: such an element never exists.
  using Limits = std::numeric_limits<std::int32_t>;
  const long long index = std::strtoll(body.c_str() + open + 1, nullptr, 10);
  return {body.substr(0, open),
          static_cast<std::int32_t>(std::clamp<long long>(index, Limits::min(), Limits::max()))};
}

}  // namespace Osk
