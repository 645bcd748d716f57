#include "agentcore/util/masked_body.h"

#include <picojson.h>

#include <algorithm>
#include <cctype>

namespace Osk {
namespace {

bool HoldsNoCase(const std::string& name, const std::string& word) {
  const auto found =
      std::search(name.begin(), name.end(), word.begin(), word.end(),
                  [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  return found != name.end();
}

void Mask(picojson::value& value) {
  if (value.is<picojson::array>()) {
    for (picojson::value& item : value.get<picojson::array>()) Mask(item);
    return;
  }
  if (!value.is<picojson::object>()) return;
  for (auto& [name, member] : value.get<picojson::object>()) {
    if (HoldsNoCase(name, "token") || HoldsNoCase(name, "secret")) {
      member = picojson::value(std::string("***"));
    } else {
      Mask(member);
    }
  }
}

}  // namespace

std::string MaskAnswerBody(const std::string& body) {
  picojson::value value;
  if (!picojson::parse(value, body).empty()) return "***";
  Mask(value);
  return value.serialize(false);
}

std::string ParseErrorWithoutInput(const std::string& error) {
  return error.substr(0, error.find(" near: "));
}

}  // namespace Osk
