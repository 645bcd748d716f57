/*
 * Splitting leaves the cutting to SplitByChar and then trims one trailing empty piece; joining
 * puts the separator before each item but the first.
 */
#include "agentcore/util/string_list.h"

#include "core/text/string_helpers.h"

namespace Osk {

std::vector<std::string> SplitList(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  SplitByChar(text, separator, pieces);
  // One piece at most goes: "a,," still gives {"a", ""}.
  if (pieces.back().empty()) pieces.pop_back();
  return pieces;
}

std::string JoinStrings(const std::vector<std::string>& items, const std::string& separator) {
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) joined += separator;
    joined += items[i];
  }
  return joined;
}

}  // namespace Osk
