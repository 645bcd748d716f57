/*
 * Carries out registry operations addressed by a predefined root and a path. The delete, query,
 * write and existence calls open a private Tree, do their work and leave through Release, because
 * a changed file is written back only when its item is destroyed. The open, create and enumerate
 * calls instead hand a live key or iterator to the caller and collect no write-back result. The
 * calls that take a RegKey work inside a tree the caller already holds, so writing back is left to
 * that tree.
 */
#include "config/registry/reg_helpers.h"

#include <cstring>
#include <string>

#include "config/registry/reg_mount.h"
#include "config/registry/write_status.h"
#include "core/diag/safe_assert.h"
#include "core/text/utf.h"

namespace {
// The source name this file raises its errors under.
constexpr const char* kSource = kRegHelpersSource;
}  // namespace

namespace Common {
namespace {

using Registry::WriteBackStatus;
using Registry::WriteBackStatusPtr;

// A tree of one helper call. Release() drops every handle of it, which writes back the
// files it changed, and gives the first write-back failure.
class Tree {
 public:
  Tree() : status_(std::make_shared<WriteBackStatus>(true)) {}

  Common::Error Open(std::uint64_t root) {
    return Registry::OpenRegistryTree(root_, root, status_);
  }
  RegKey& Root() { return *root_; }
  // Holds a handle until Release.
  std::unique_ptr<RegKey>& KeySlot() { return key_; }

  Common::Error Release(const Common::Error& result) {
    // Both handles go before Take: the file items record their write-back outcome in status_ while
    // they are being destroyed, so taking it earlier would miss a failure.
    key_.reset();
    root_.reset();
    Common::Error writeBack = status_->Take();
    // The operation's own error wins; a write-back failure is returned only when the operation
    // itself succeeded.
    return result ? result : writeBack;
  }

 private:
  WriteBackStatusPtr status_;
  std::unique_ptr<RegKey> root_;
  std::unique_ptr<RegKey> key_;
};

// Strips trailing separators only: "a\b\/" gives "a\b", "\a" stays as it is, and "\/" gives an
// empty string.
Common::String TrimSeparators(const Common::String& path) {
  std::size_t end = path.size();
  while (end > 0 && (path[end - 1] == u'\\' || path[end - 1] == u'/')) --end;
  return path.substr(0, end);
}

}  // namespace

Common::Error OpenKeyPath(std::uint64_t root, const Common::String& path,
                          std::unique_ptr<RegKey>& key) {
  std::unique_ptr<RegKey> top;
  Common::Error e = OpenPredefinedKey(top, root);
  if (e) return e;
  return top->OpenSubkey(path.c_str(), key);
}

Common::Error CreateKeyPath(std::uint64_t root, const Common::String& path,
                            std::unique_ptr<RegKey>& key) {
  std::unique_ptr<RegKey> top;
  Common::Error e = OpenPredefinedKey(top, root);
  if (e) return e;
  // Success here does not say that the new key has reached its file, since no write-back status is
  // taken.
  return top->CreateSubkey(path.c_str(), key);
}

Common::Error RegistryDeleteKey(std::uint64_t root, const Common::String& path) {
  Tree tree;
  Common::Error e = tree.Open(root);
  if (!e) e = tree.Root().DeleteSubkey(path.c_str());
  // Cleared before Release, which would otherwise return this code in place of a write-back
  // failure.
  if (e.Code() == RegError::kSubkeyNotFound) e = Common::Error();
  return tree.Release(e);
}

Common::Error RegistryQueryValue(std::uint64_t root, const Common::String& path,
                                 const Common::String& name, RegValueData& data) {
  Tree tree;
  Common::Error e = tree.Open(root);
  // The key is opened into the tree's slot rather than a local, which would still be alive during
  // Release and hold back the write-back.
  if (!e) e = tree.Root().OpenSubkey(path.c_str(), tree.KeySlot());
  if (!e) e = ReadKeyValue(*tree.KeySlot(), name, data);
  return tree.Release(e);
}

Common::Error RegistryWriteValue(std::uint64_t root, const Common::String& path,
                                 const Common::String& name, const RegValueData& data) {
  Tree tree;
  Common::Error e = tree.Open(root);
  if (!e) e = tree.Root().CreateSubkey(path.c_str(), tree.KeySlot());
  // The value handle lives only inside WriteKeyValue, so it is gone by the time Release runs.
  if (!e) e = WriteKeyValue(*tree.KeySlot(), name, data);
  return tree.Release(e);
}

Common::Error RegistryValueExists(std::uint64_t root, const Common::String& path,
                                  const Common::String& name, bool& exists) {
  exists = false;
  Tree tree;
  Common::Error e = tree.Open(root);
  if (!e) e = tree.Root().OpenSubkey(path.c_str(), tree.KeySlot());
  if (e.Code() == RegError::kSubkeyNotFound) return tree.Release(Common::Error());
  if (e) return tree.Release(e);
  std::unique_ptr<RegValue> value;
  e = tree.KeySlot()->OpenValue(name.c_str(), value);
  // Dropped by hand because a local lives until after the return expression, and so would outlast
  // Release.
  value.reset();
  if (e.Code() == RegError::kValueNotFound) return tree.Release(Common::Error());
  // Set before Release, so a failed write-back can return an error with `exists` already true.
  if (!e) exists = true;
  return tree.Release(e);
}

Common::Error RegistryEnumKeys(std::uint64_t root, const Common::String& path,
                               std::unique_ptr<RegKey::KeyIterator>& it) {
  std::unique_ptr<RegKey> key;
  Common::Error e = OpenKeyPath(root, path, key);
  if (e) return e;
  // Reached only on success: after a failed open the slot keeps its previous iterator.
  it.reset(key->GetKeyIterator());
  return Common::Error();
}

Common::Error RegistryEnumValues(std::uint64_t root, const Common::String& path,
                                 std::unique_ptr<RegKey::ValueIterator>& it) {
  std::unique_ptr<RegKey> key;
  Common::Error e = OpenKeyPath(root, path, key);
  if (e) return e;
  it.reset(key->GetValueIterator());
  return Common::Error();
}

Common::Error ReadKeyValue(RegKey& key, const Common::String& name, RegValueData& data) {
  std::unique_ptr<RegValue> value;
  Common::Error e = key.OpenValue(name.c_str(), value);
  if (e) return e;
  return value->GetValue(data);
}

Common::Error WriteKeyValue(RegKey& key, const Common::String& name, const RegValueData& data) {
  std::unique_ptr<RegValue> value;
  Common::Error e = key.CreateValue(name.c_str(), value);
  if (e) return e;
  return value->SetValue(data);
}

// Tries the whole path first, then recurses on the part before the last separator and creates the
// last name below the result. With only "a" present, "a\b\c" fails to open, then "a\b" fails, then
// "a" opens; "b" and then "c" are created on the way back. Levels created before a failure are
// left in place.
Common::Error CreateKeyRecursive(RegKey& key, const Common::String& path,
                                 std::unique_ptr<RegKey>& out) {
  // A path of separators only names no key either.
  const Common::String trimmed = TrimSeparators(path);
  if (trimmed.empty()) {
    return MakeRegistryError(RegError::kInvalidSubkeyPath,
                             MV_ERROR_SITE_IN(kRegToolsSource, "CreateKeyRecursive"));
  }
  // Any open failure, whatever its code, leads on to creation, and the caller sees only the error
  // from there.
  if (!key.OpenSubkey(trimmed.c_str(), out)) return Common::Error();
  const std::size_t separator = trimmed.find_last_of(u"\\/");
  if (separator == Common::String::npos) return key.CreateSubkey(trimmed.c_str(), out);
  // Trimming left a last character that is not a separator, so at least one character follows the
  // one found.
  if (separator + 1 >= trimmed.size())
    MV_SAFE_ASSERT_AT("separator < head.length() - 1", kRegToolsSource);
  std::unique_ptr<RegKey> parent;
  // The shorter path is trimmed again, so the doubled separator in "a//b" leaves "a" here. A
  // leading separator leaves an empty path, which ends the recursion with kInvalidSubkeyPath.
  Common::Error e = CreateKeyRecursive(key, trimmed.substr(0, separator), parent);
  if (e) return e;
  return parent->CreateSubkey(trimmed.substr(separator + 1).c_str(), out);
}

Common::Error CreateRegistryKeyRecursive(RegKey& key, const Common::String& path,
                                         std::unique_ptr<RegKey>& out) {
  Common::Error reason = CreateKeyRecursive(key, path, out);
  if (!reason) return Common::Error();
  Common::Error e = MakeRegistryError(
      RegError::kCreateSubkeyFailed,
      MV_ERROR_SITE_IN(kRegToolsSource, "CreateRegistryKeyRecursive"), "path", path);
  e.SetReason(reason);
  return e;
}

bool RegistryObtainVariable(std::uint64_t root, const Common::String& path,
                            const Common::String& name, char* buffer, std::size_t size) {
  RegValueData data;
  if (RegistryQueryValue(root, path, name, data)) return false;
  if (!std::holds_alternative<Common::String>(data)) {
    // Made for the record only: the caller learns nothing but false.
    (void)MakeRegistryError(RegError::kValueTypeMismatch, MV_SITE("RegistryObtainVariable"));
    return false;
  }
  const Common::String& text = std::get<Common::String>(data);
  std::string utf8;
  Utf16ToUtf8(utf8, text.c_str(), text.size());
  // The terminating NUL needs one byte more than the text: four bytes of UTF-8 fit in a buffer of
  // 5 but not of 4, and a size of 0 is refused even for empty text.
  if (utf8.size() >= size) return false;
  std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
  return true;
}

}  // namespace Common
