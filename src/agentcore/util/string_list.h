// Splitting a text into a list at a separator and joining a list into a text, the way the
// agent-core key paths and the no-proxy lists need it.
//
//   Osk::SplitList("a,,b,", ',');             // {"a", "", "b"}: a final separator adds nothing
//   Osk::JoinStrings({"a", "b"}, ",");        // "a,b"
#pragma once

#include <string>
#include <vector>

namespace Osk {

// The pieces between separators, empty ones included, except that a final separator adds
// no empty piece; an empty text gives no piece.
std::vector<std::string> SplitList(const std::string& text, char separator);

// The items in order with the separator between them; no item gives the empty text.
std::string JoinStrings(const std::vector<std::string>& items, const std::string& separator);

}  // namespace Osk
