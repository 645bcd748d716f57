#include "registration/web/json_reply.h"

namespace Registration {

bool ReadJson(const std::string& text, Json::Value& root, std::string& errors) {
  Json::Reader reader;
  try {
    if (reader.parse(text, root, true)) return true;
    errors = reader.getFormattedErrorMessages();
  } catch (const std::exception& error) {
    // The reader gives up on nesting deeper than it follows by throwing.
    errors = error.what();
  }
  return false;
}

Json::Value ParseJsonReply(const std::string& text, const Common::ErrorSite& site) {
  Json::Value root;
  std::string errors;
  if (!ReadJson(text, root, errors)) throw Common::Error(kJsonParseError, errors.c_str(), site);
  return root;
}

}  // namespace Registration
