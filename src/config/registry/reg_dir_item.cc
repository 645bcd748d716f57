#include "config/registry/reg_dir_item.h"

#include "config/registry/file_accessor.h"
#include "config/registry/reg_errors.h"
#include "config/registry/reg_file_item.h"
#include "core/diag/safe_assert.h"
#include "files/iface/file_errors.h"
#include "files/util/file_utils.h"

namespace {
// The source name this file raises its errors under.
constexpr const char* kSource = kRegEngineSource;
}  // namespace

namespace Common::Registry {
namespace {

Common::Error DirectoryFailed(const Common::Error& reason) {
  Common::Error e = MakeRegistryError(RegError::kCreateDirectoryFailed, MV_SITE("Create"));
  if (reason) e.SetReason(reason);
  return e;
}

class DirIterator final : public ItemIterator {
 public:
  DirIterator(CommonDirItem& item, std::unique_ptr<i_dir::iterator> it)
      : item_(item), it_(std::move(it)) {
    SkipOtherFiles();
  }

  void Next() override {
    it_->Next();
    SkipOtherFiles();
  }
  bool IsValid() override { return !it_->Failed(); }
  Common::String GetName() override { return item_.KeyName(FileName()); }
  bool IsValue() override { return false; }
  Common::Error Open(std::unique_ptr<Item>& out) override {
    out = item_.MakeFileItem(FileName(), GetName(), false);
    return Common::Error();
  }
  Common::Error Delete() override {
    // Under the file's exclusive lock: a write-back running elsewhere finishes first,
    // instead of bringing the deleted file back with its rename. An entry that cannot
    // be locked (a directory, say) is removed, or fails to be, all the same.
    const Common::String name = FileName();
    CommonFileAccessor accessor(std::unique_ptr<rio_dir>(item_.Dir().Duplicate()), name);
    std::unique_ptr<rio_file> locked;
    (void)accessor.LockExclusive(locked);
    item_.Dir().Remove(name.c_str());
    return item_.Dir().TakeLastError();
  }

 private:
  // Only registry files are keys: what else lies in the directory (a temporary file a
  // killed writer left, a damaged file kept aside, a subdirectory) is not listed.
  void SkipOtherFiles() {
    while (!it_->Failed() && !item_.IsKeyFile(FileName())) it_->Next();
  }

  Common::String FileName() {
    const char16_t* name = it_->GetName();
    return name != nullptr ? Common::String(name) : Common::String();
  }

  CommonDirItem& item_;
  std::unique_ptr<i_dir::iterator> it_;
};

}  // namespace

Common::Error CommonDirItemFab::Create(const MountRecord& record, std::unique_ptr<Item>& out) {
  std::unique_ptr<rio_dir> dir(root_->Duplicate());
  if (dir == nullptr) return DirectoryFailed(root_->TakeLastError());
  std::size_t start = 0;
  while (start <= record.directory.size()) {
    std::size_t end = record.directory.find(u'/', start);
    if (end == Common::String::npos) end = record.directory.size();
    const Common::String component = record.directory.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    std::unique_ptr<rio_dir> next(dir->OpenDir(component.c_str()));
    if (next == nullptr) return DirectoryFailed(dir->TakeLastError());
    dir = std::move(next);
  }
  // Made when first reached, also by a lookup that only reads.
  if (Common::Error e = CreateDirRecursive(*dir, nullptr)) return e;
  out = std::make_unique<CommonDirItem>(std::move(dir), record.prefix, record.suffix, status_);
  return Common::Error();
}

CommonDirItem::CommonDirItem(std::unique_ptr<rio_dir> dir, Common::String prefix,
                             Common::String suffix, WriteBackStatusPtr status)
    : dir_(std::move(dir)),
      prefix_(std::move(prefix)),
      suffix_(std::move(suffix)),
      status_(std::move(status)) {
  if (dir_ == nullptr) MV_SAFE_ASSERT_AT("Dir.get()", kRegEngineSource);
}

std::unique_ptr<ItemIterator> CommonDirItem::GetIterator() {
  std::unique_ptr<i_dir::iterator> it(dir_->GetIterator());
  dir_->ClearLastError();
  if (it == nullptr) return nullptr;
  return std::make_unique<DirIterator>(*this, std::move(it));
}

Common::Error CommonDirItem::CreateSubitem(Sort sort, const Common::String& name,
                                           std::unique_ptr<Item>& out) {
  if (sort == Sort::kValue)
    return MakeRegistryError(RegError::kNotSupported, MV_SITE("CreateSubitem"));
  if (name.find(u'/') != Common::String::npos) {
    return MakeRegistryError(RegError::kInvalidSubkeyPath, MV_SITE("CreateSubitem"));
  }
  // The file is made at once, holding the key's empty document, so that the new key is
  // listed, and found, in this tree before its first write-back.
  const Common::String fileName = prefix_ + name + suffix_;
  CommonFileAccessor accessor(std::unique_ptr<rio_dir>(dir_->Duplicate()), fileName);
  if (Common::Error e = CreateKeyFile(accessor, name)) return e;
  out = MakeFileItem(fileName, name, true);
  return Common::Error();
}

bool CommonDirItem::IsKeyFile(const Common::String& fileName) const {
  const std::size_t fixed = prefix_.size() + suffix_.size();
  return fileName.size() > fixed && fileName.compare(0, prefix_.size(), prefix_) == 0 &&
         fileName.compare(fileName.size() - suffix_.size(), suffix_.size(), suffix_) == 0;
}

Common::String CommonDirItem::KeyName(const Common::String& fileName) const {
  const std::size_t fixed = prefix_.size() + suffix_.size();
  if (fileName.size() >= fixed && fileName.compare(0, prefix_.size(), prefix_) == 0 &&
      fileName.compare(fileName.size() - suffix_.size(), suffix_.size(), suffix_) == 0) {
    return fileName.substr(prefix_.size(), fileName.size() - fixed);
  }
  return fileName;
}

std::unique_ptr<Item> CommonDirItem::MakeFileItem(const Common::String& fileName,
                                                  const Common::String& key, bool creating) {
  auto accessor =
      std::make_unique<CommonFileAccessor>(std::unique_ptr<rio_dir>(dir_->Duplicate()), fileName);
  return std::make_unique<FileItem>(std::move(accessor), key, status_, creating);
}

}  // namespace Common::Registry
