#include "config/language/language_store.h"

#include "config/registry/reg_helpers.h"
#include "core/text/utf.h"
#include "resource/language.h"

namespace {

constexpr char16_t kLanguageKey[] = u"SOFTWARE\\Tolvane\\Global";
constexpr char16_t kLanguageValue[] = u"language";

}  // namespace

bool SetAndSaveLanguage(const char* name, Common::Error* saved) {
  if (!SetLanguage(name)) return false;
  Common::Error error = SaveLanguage(NormalizeLanguageCode(name).c_str());
  if (saved != nullptr) *saved = error;
  return true;
}

Common::Error SaveLanguage(const char* code) {
  Common::String wide;
  Utf8ToUtf16(wide, code != nullptr ? code : "", kNoLimit);
  return Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kLanguageKey, kLanguageValue,
                                    Common::RegValueData(wide));
}

void LoadSavedLanguage() {
  char code[8] = {};
  if (Common::RegistryObtainVariable(Common::HKEY_LOCAL_MACHINE, kLanguageKey, kLanguageValue, code,
                                     sizeof code)) {
    SetLanguage(code);
  }
}
