#include "config/language/language_store.h"

#include <unistd.h>

#include <string>

#include "config/registry/reg_helpers.h"
#include "core/linux/system_paths.h"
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
  // Where nothing was ever saved there is no registry directory yet, and a lookup would
  // make one before the run has decided to change anything.
  const std::string& machine = Common::GetSystemPath(Common::SystemPath::kRegistryMachineDir);
  if (access(machine.c_str(), F_OK) != 0) return;
  char code[8] = {};
  if (Common::RegistryObtainVariable(Common::HKEY_LOCAL_MACHINE, kLanguageKey, kLanguageValue, code,
                                     sizeof code)) {
    SetLanguage(code);
  }
}
