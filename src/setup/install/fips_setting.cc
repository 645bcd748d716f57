/*
 * Keeps the product's FIPS mode as one registry string and reads the kernel's own flag. Reading
 * and storing use the same key and value name, so what the two Persist functions write is what
 * GetPersistedFipsMode compares. IsOsInFipsMode does not touch the registry.
 */
#include "setup/install/fips_setting.h"

#include <cstdio>

#include "config/registry/reg_helpers.h"
#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"

namespace {

constexpr const char16_t* kFipsKey = u"SOFTWARE\\Tolvane\\Global";
constexpr const char16_t* kFipsValue = u"EnableFipsComplianceMode";

}  // namespace

bool IsOsInFipsMode() {
  std::FILE* file = std::fopen(Common::GetSystemPathC(Common::SystemPath::kFipsEnabled), "r");
  if (file == nullptr) return false;
  // Only the first character counts; an empty file gives EOF, which is not '1'.
  const int flag = std::fgetc(file);
  SafeFClose(file);
  return flag == '1';
}

bool HasPersistedFipsMode() {
  bool exists = false;
  const Common::Error error =
      Common::RegistryValueExists(Common::HKEY_LOCAL_MACHINE, kFipsKey, kFipsValue, exists);
  if (error) throw error;
  return exists;
}

bool GetPersistedFipsMode() {
  // Asked first so that a setting never stored gives false instead of a read error.
  if (!HasPersistedFipsMode()) return false;
  Common::String value;
  const Common::Error error =
      Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, kFipsKey, kFipsValue, value);
  if (error) throw error;
  return value == u"1";
}

namespace {

// Written as a string because the reader compares with u"1"; a number would not be read back as
// the mode.
void PersistFipsMode(const char16_t* value) {
  const Common::Error error =
      Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kFipsKey, kFipsValue,
                                 Common::RegValueData(Common::String(value)));
  if (error) throw error;
}

}  // namespace

void PersistFipsModeEnabled() { PersistFipsMode(u"1"); }

void PersistFipsModeDisabled() { PersistFipsMode(u"0"); }
