/*
 * Turns a kind index into its error-message name through a table whose order must match the Kind
 * constants.
 */
#include "config/por/por_kinds.h"

namespace Por::Util {

std::string KindName(int index) {
  static constexpr const char* kNames[Kind::kCount] = {
      "nil",    "boolean", "byte", "sbyte", "word",   "sword", "dword", "sdword",   "qword",
      "sqword", "double",  "blob", "guid",  "string", "error", "array", "composite"};
  if (index >= 0 && index < Kind::kCount) return kNames[index];
  // The cast makes a negative index print as a large number: -1 gives "4294967295".
  return std::to_string(static_cast<unsigned>(index));
}

}  // namespace Por::Util
