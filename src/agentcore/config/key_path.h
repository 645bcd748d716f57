// Key paths of the agent-core configuration documents: components separated by '/',
// each a map key or name[N], element N of the sequence stored under name.
//
//   Osk::SplitKeyPath("/a//b[2]");          // {"", "a", "", "b[2]"}: empty ones are skipped
//   Osk::ParseIndexedKey("addresses[3]");   // {"addresses", 3}
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Osk {

// The components between the '/'s: a leading '/' gives an empty first one, a trailing '/'
// no extra one.
std::vector<std::string> SplitKeyPath(const std::string& keyPath);

struct IndexedKey {
  std::string name;
  std::int32_t index = 0;
};

// A component ending in ']': the text before the last '[' and the leading integer of the
// text between it and the final ']', held within 32 bits (so x[y] and x[] are index 0, and
// x] without '[' is x, index 0).
IndexedKey ParseIndexedKey(const std::string& component);

}  // namespace Osk
