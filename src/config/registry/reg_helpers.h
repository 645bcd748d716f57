// One-call registry operations: a value named by predefined root, '\'-separated key path
// and value name is read, written, tested or deleted, keys are enumerated, created and
// deleted. Each path-level call builds its own registry tree and releases it before it
// returns, so every file it changed is written back by then, and a failed write-back is
// its result.
//
//   Common::Error e = Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE,
//       u"SOFTWARE\\Tolvane\\Global", u"language", Common::RegValueData(Common::String(u"en")));
//   Common::String language;
//   e = Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tolvane\\Global",
//                                 u"language", language);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>

#include "config/registry/reg_errors.h"
#include "config/registry/registry.h"

namespace Common {

Common::Error OpenKeyPath(std::uint64_t root, const Common::String& path,
                          std::unique_ptr<RegKey>& key);
Common::Error CreateKeyPath(std::uint64_t root, const Common::String& path,
                            std::unique_ptr<RegKey>& key);

// A missing key (0xBE0081) counts as success.
Common::Error RegistryDeleteKey(std::uint64_t root, const Common::String& path);
Common::Error RegistryQueryValue(std::uint64_t root, const Common::String& path,
                                 const Common::String& name, RegValueData& data);
// Creates the missing levels of the path and the value; returns once the file is written.
Common::Error RegistryWriteValue(std::uint64_t root, const Common::String& path,
                                 const Common::String& name, const RegValueData& data);
// A missing key or value is success with `exists` false.
Common::Error RegistryValueExists(std::uint64_t root, const Common::String& path,
                                  const Common::String& name, bool& exists);
// The iterator keeps its tree alive; the previous iterator in the slot is destroyed.
Common::Error RegistryEnumKeys(std::uint64_t root, const Common::String& path,
                               std::unique_ptr<RegKey::KeyIterator>& it);
Common::Error RegistryEnumValues(std::uint64_t root, const Common::String& path,
                                 std::unique_ptr<RegKey::ValueIterator>& it);

Common::Error ReadKeyValue(RegKey& key, const Common::String& name, RegValueData& data);
Common::Error WriteKeyValue(RegKey& key, const Common::String& name, const RegValueData& data);

// Opens the key of `path` below `key`, creating missing levels from the top down; both
// '\' and '/' separate levels, trailing separators are ignored. Empty path, or one that
// starts with a separator: 0xBE0080.
Common::Error CreateKeyRecursive(RegKey& key, const Common::String& path,
                                 std::unique_ptr<RegKey>& out);
// The same; a failure becomes 0xBE0010 with parameter "path" and the failure as reason.
Common::Error CreateRegistryKeyRecursive(RegKey& key, const Common::String& path,
                                         std::unique_ptr<RegKey>& out);

// Reads a datum that must be of T's kind (Common::String, RegMultiString, std::uint32_t,
// std::uint64_t, RegBinary, TypedBinaryValue); another kind gives 0xBE0083 and leaves
// `out` untouched.
template <typename T>
Common::Error RegistryReadValue(std::uint64_t root, const Common::String& path,
                                const Common::String& name, T& out) {
  RegValueData data;
  Common::Error e = RegistryQueryValue(root, path, name, data);
  if (e) return e;
  if (!std::holds_alternative<T>(data)) {
    return MakeRegistryError(RegError::kValueTypeMismatch,
                             MV_ERROR_SITE_IN(kRegHelpersSource, "RegistryReadValue"));
  }
  out = std::get<T>(std::move(data));
  return Common::Error();
}

// A TString value as UTF-8 with its NUL into `buffer`; false when it cannot be read, is
// of another kind or does not fit (the buffer is then untouched).
bool RegistryObtainVariable(std::uint64_t root, const Common::String& path,
                            const Common::String& name, char* buffer, std::size_t size);

}  // namespace Common
