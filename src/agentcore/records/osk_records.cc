/*
 * Holds the one settings object of the process and answers whether a request still lacks a given
 * header by comparing the beginnings of its lines.
 */
#include "agentcore/records/osk_records.h"

#include <algorithm>
#include <string_view>

#include "core/base/run_value.h"

namespace Osk {
namespace {

bool NoLineStartsWith(const std::vector<std::string>& lines, std::string_view prefix) {
  return std::none_of(lines.begin(), lines.end(),
                      [&](const std::string& line) { return line.starts_with(prefix); });
}

}  // namespace

OskGlobalSettings& GlobalSettings() {
  static OskGlobalSettings settings;
  return settings;
}

namespace {

// Assigns to the same object, so references from GlobalSettings stay valid.
const Common::RunValue kSettings([] { GlobalSettings() = OskGlobalSettings{}; });

}  // namespace

bool OskRequest::LacksAuthorization() const {
  return NoLineStartsWith(headerLines, "Authorization:");
}

bool OskRequest::LacksExpect() const { return NoLineStartsWith(headerLines, "Expect:"); }

}  // namespace Osk
