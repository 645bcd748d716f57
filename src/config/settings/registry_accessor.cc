/*
 * Turns a '/'-separated setting path into a registry key and a value name, and reads or writes
 * that value under HKEY_LOCAL_MACHINE. Get and Set take the same steps: parse the UTF-8 path,
 * return the parse error before the registry is touched, widen both names to UTF-16, then pass
 * back the result of the registry call. A backslash does not split a path here, so paths have to
 * go through NormalizeSettingsPath first.
 */
#include "config/settings/registry_accessor.h"

#include <vector>

#include "config/registry/reg_helpers.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/text/string_helpers.h"

namespace {

constexpr const char* kAccessorSource = "enterprise/common/settings/accessor/registry_accessor";

}  // namespace

Common::Error ParseRegistryFormat(const std::string& path, std::string& key,
                                  std::string& valueName) {
  std::vector<std::string> pieces;
  SplitByChar(path, '/', pieces);
  std::string joined;
  if (pieces.size() > 1) {
    joined = pieces.front();
    // Stops before the last piece, which is the value name: "a/b/c/name" joins to a\b\c.
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) joined += "\\" + pieces[i];
  }
  // The count is tested first because back() needs a non-empty list. "/name" has two pieces but an
  // empty key, so the count alone would let it through.
  if (pieces.size() <= 1 || joined.empty() || pieces.back().empty()) {
    Common::String text;
    FormatMessageUtf8Arg(text, GetMessageStringW(MSG_SETTINGS_BAD_TAGPATH), path.c_str());
    return Common::Error(Settings::kBadTagPath, text.c_str(),
                         MV_ERROR_SITE_IN(kAccessorSource, "ParseRegistryFormat"));
  }
  key = std::move(joined);
  valueName = pieces.back();
  return Common::Error();
}

void NormalizeSettingsPath(std::string& path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
}

namespace Settings {

Common::Error RegistryAccessor::Get(const std::string& path, Common::String& value) {
  std::string key;
  std::string name;
  Common::Error e = ParseRegistryFormat(path, key, name);
  if (e) return e;
  Common::String wideKey;
  Common::String wideName;
  U16FromUtf8(wideKey, key.c_str());
  U16FromUtf8(wideName, name.c_str());
  return Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, wideKey, wideName, value);
}

Common::Error RegistryAccessor::Set(const std::string& path, const Common::String& value) {
  std::string key;
  std::string name;
  Common::Error e = ParseRegistryFormat(path, key, name);
  if (e) return e;
  Common::String wideKey;
  Common::String wideName;
  U16FromUtf8(wideKey, key.c_str());
  U16FromUtf8(wideName, name.c_str());
  return Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, wideKey, wideName,
                                    Common::RegValueData(value));
}

}  // namespace Settings
