// The registry: Windows-style keys holding named, typed values and further keys, reached
// from four predefined roots and kept in XML files (machine keys under /etc/Tolvane,
// current-user keys in the user's home directory). Handles and iterators are owned by the
// caller; a registry file is written back when the last handle at or below its key is
// released.
//
//   std::unique_ptr<Common::RegKey> root, key;
//   Common::Error e = Common::OpenPredefinedKey(root, Common::HKEY_LOCAL_MACHINE);
//   if (!e) e = root->OpenSubkey(u"SOFTWARE\\Tolvane\\Global", key);
//
// Key paths are '\'-separated; names match without regard to case. Every operation
// returns a Common::Error (the 0xBE00xx family or a file-layer error) and throws nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "config/registry/reg_value_data.h"
#include "core/error/error.h"
#include "core/text/common_string.h"

namespace Common {

inline constexpr std::uint64_t HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr std::uint64_t HKEY_CURRENT_USER = 0x80000001;
inline constexpr std::uint64_t HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr std::uint64_t HKEY_USERS = 0x80000003;

class RegValue;

class RegKey {
 public:
  class Iterator;
  class KeyIterator;
  class ValueIterator;

  RegKey() = default;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  virtual ~RegKey() = default;

  // The name as storage holds it; works on a deleted key too.
  virtual Common::Error GetName(Common::String& name) = 0;
  // New iterators on the first value / subkey; null for a deleted key.
  virtual ValueIterator* GetValueIterator() = 0;
  virtual KeyIterator* GetKeyIterator() = 0;
  // Opens the value, creating it as an empty TString when absent. The name is one
  // component: a '\' in it is part of the name.
  virtual Common::Error CreateValue(const char16_t* name, std::unique_ptr<RegValue>& value) = 0;
  virtual Common::Error OpenValue(const char16_t* name, std::unique_ptr<RegValue>& value) = 0;
  virtual Common::Error DeleteValue(const char16_t* name) = 0;
  // Creates every missing level of the path; keeps the levels made before a failure.
  virtual Common::Error CreateSubkey(const char16_t* path, std::unique_ptr<RegKey>& key) = 0;
  virtual Common::Error OpenSubkey(const char16_t* path, std::unique_ptr<RegKey>& key) = 0;
  // Deletes the key with everything below it.
  virtual Common::Error DeleteSubkey(const char16_t* path) = 0;
};

class RegValue {
 public:
  RegValue() = default;
  RegValue(const RegValue&) = delete;
  RegValue& operator=(const RegValue&) = delete;
  virtual ~RegValue() = default;

  // Replaces `data` (whatever kind it held) with the stored datum; untouched on failure.
  virtual Common::Error GetValue(RegValueData& data) = 0;
  virtual Common::Error SetValue(const RegValueData& data) = 0;
  virtual Common::Error GetName(Common::String& name) = 0;
};

class RegKey::Iterator {
 public:
  Iterator() = default;
  Iterator(const Iterator&) = delete;
  Iterator& operator=(const Iterator&) = delete;
  virtual ~Iterator() = default;
  virtual void Next() = 0;
  virtual bool IsValid() = 0;
};

class RegKey::KeyIterator : public RegKey::Iterator {
 public:
  // A new handle for the current subkey, or null.
  virtual RegKey* Get() = 0;
};

class RegKey::ValueIterator : public RegKey::Iterator {
 public:
  // A new handle for the current value, or null.
  virtual RegValue* Get() = 0;
};

// A new, independent registry tree and a key for the requested root. A root value outside
// the four gives 0xBE0061.
Common::Error OpenPredefinedKey(std::unique_ptr<RegKey>& key, std::uint64_t root);

}  // namespace Common
