#include "config/registry/reg_file_item.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "config/registry/reg_errors.h"
#include "config/registry/reg_merge.h"
#include "core/diag/safe_assert.h"
#include "files/iface/file_errors.h"
#include "files/posix/file_name.h"
#include "files/posix/posix_file.h"
#include "files/util/memory_file.h"
#include "files/xml/xml_reader.h"
#include "files/xml/xml_writer.h"

namespace {
// The source name this file raises its errors under.
constexpr const char* kSource = kRegEngineSource;
}  // namespace

namespace Common::Registry {
namespace {

std::string Narrow(const Common::String& name) {
  std::string out(name.size(), '\0');
  for (std::size_t i = 0; i < name.size(); ++i) out[i] = static_cast<char>(name[i] & 0xFF);
  return out;
}

// Positions are indices into the element's children; another handle may remove children
// meanwhile, so a position past the end reads as no child.
class TagIterator final : public ItemIterator {
 public:
  explicit TagIterator(TagItem& item) : item_(item) {}

  void Next() override { ++position_; }
  bool IsValid() override { return Current() != nullptr; }
  Common::String GetName() override {
    XmlTag* child = Current();
    return child != nullptr ? child->GetAttribute("name", u"") : Common::String();
  }
  bool IsValue() override {
    XmlTag* child = Current();
    return child != nullptr && child->Name == "value";
  }
  Common::Error Open(std::unique_ptr<Item>& out) override {
    XmlTag* child = Current();
    if (child == nullptr) return MakeRegistryError(RegError::kDeletedItem, MV_SITE("Open"));
    out = std::make_unique<TagItem>(child, item_.ModifiedFlag());
    return Common::Error();
  }
  Common::Error Delete() override {
    item_.ModifiedFlag() = true;
    XmlTag* child = Current();
    if (child == nullptr || !item_.Element()->RemoveChild(child)) {
      return MakeRegistryError(RegError::kRemoveTagFailed, MV_SITE("Delete"));
    }
    delete child;
    return Common::Error();
  }

 private:
  XmlTag* Current() {
    const auto& children = item_.Element()->Children;
    return position_ < children.size() ? children[position_] : nullptr;
  }

  TagItem& item_;
  std::size_t position_ = 0;
};

class TagProps final : public ItemProps {
 public:
  explicit TagProps(TagItem& item) : item_(item) {}

  Common::String GetAttribute(const Common::String& name) override {
    return item_.Element()->GetAttribute(Narrow(name), u"");
  }
  void SetAttribute(const Common::String& name, const Common::String& value) override {
    item_.Element()->SetAttribute(Narrow(name), value);
    item_.ModifiedFlag() = true;
  }
  Common::String GetText() override {
    const XmlTag& tag = *item_.Element();
    return tag.Text.empty() ? Common::String() : tag.Text[0];
  }
  void SetText(const Common::String& text) override {
    XmlTag& tag = *item_.Element();
    if (tag.Text.empty()) {
      tag.Text.push_back(text);
    } else {
      tag.Text[0] = text;
    }
    item_.ModifiedFlag() = true;
  }

 private:
  TagItem& item_;
};

// The temporary file holding `text`, flushed to disk; removed again when that fails.
Common::Error WriteTempFile(FileAccessor& accessor, Common::MemoryFile& text) {
  std::unique_ptr<ro_file> temp;
  Common::Error e = accessor.CreateTempFile(temp);
  if (e) return e;
  const std::uint64_t size = text.Size();
  temp->Rewind();
  WriteExact(*temp, text.GetData(), size);
  temp->Truncate(size);
  temp->Flush();  // on disk before the rename makes it the file
  e = temp->TakeLastError();
  temp.reset();
  if (e) accessor.RemoveTempFile();
  return e;
}

Common::Error CorruptedFile(const std::string& path, std::int32_t line, std::int32_t column) {
  using Common::ErrorParam;
  return Common::Error(FileError::kCorrupted, FileErrorText(FileError::kCorrupted),
                       {ErrorParam::Narrow("path", path), ErrorParam::Number("line", line),
                        ErrorParam::Number("column", column)},
                       MV_SITE("Load"));
}

// The bytes of a file as an input file for the XML reader.
class BytesReader final : public i_file {
 public:
  explicit BytesReader(const std::string& bytes) : bytes_(bytes) {}
  void Read(void* buffer, std::uint64_t size, std::uint64_t& done) override {
    done = std::min<std::uint64_t>(size, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, done);
    position_ += done;
  }

 private:
  const std::string& bytes_;
  std::size_t position_ = 0;
};

}  // namespace

// FileSnapshot -----------------------------------------------------------------------------

Common::Error FileSnapshot::Read(ri_file& file) {
  bytes.clear();
  identified = false;
  file.Rewind();
  const std::uint64_t size = file.Size();
  if (file.Failed()) return file.TakeLastError();
  bytes.resize(size);
  std::uint64_t done = 0;
  if (size != 0) file.Read(bytes.data(), size, done);
  if (file.Failed()) return file.TakeLastError();
  bytes.resize(done);
  // A file that grew after its size was taken is read to its end.
  char more[4096];
  do {
    file.Read(more, sizeof more, done);
    if (file.Failed()) return file.TakeLastError();
    bytes.append(more, done);
  } while (done != 0);
  struct stat info {};
  auto* posix = dynamic_cast<posix_file*>(&file);
  if (posix != nullptr && fstat(posix->Descriptor(), &info) == 0) {
    identified = true;
    device = info.st_dev;
    inode = info.st_ino;
  }
  return Common::Error();
}

bool FileSnapshot::SameFile(const FileSnapshot& other) const {
  return identified && other.identified && device == other.device && inode == other.inode &&
         bytes == other.bytes;
}

// TagItem ----------------------------------------------------------------------------------

std::unique_ptr<ItemIterator> TagItem::GetIterator() {
  return std::make_unique<TagIterator>(*this);
}

std::unique_ptr<ItemProps> TagItem::GetProps() { return std::make_unique<TagProps>(*this); }

Common::Error TagItem::CreateSubitem(Sort sort, const Common::String& name,
                                     std::unique_ptr<Item>& out) {
  auto* tag = new XmlTag(sort == Sort::kValue ? "value" : "key");
  tag->SetAttribute("name", name);
  element_->InsertChild(element_->Text.size(), tag);
  modified_ = true;
  out = std::make_unique<TagItem>(tag, modified_);
  return Common::Error();
}

// Documents --------------------------------------------------------------------------------

LoadedDocument ParseRegistryDocument(const std::string& bytes, const Common::String& path) {
  LoadedDocument doc;
  if (bytes.empty()) return doc;  // kMissing: a file created empty and never written
  BytesReader reader(bytes);
  std::unique_ptr<XmlTag> root;
  std::int32_t line = 0;
  std::int32_t column = 0;
  if (LoadXml(root, reader, line, column) && root != nullptr) {
    doc.root = std::move(root);
    doc.outcome = LoadOutcome::kLoaded;
  } else {
    doc.outcome = LoadOutcome::kDamaged;
    doc.error = CorruptedFile(ToSystemFileName(path), line, column);
  }
  return doc;
}

LoadedDocument LoadRegistryDocument(ri_file& file, const Common::String& path) {
  FileSnapshot snapshot;
  if (Common::Error e = snapshot.Read(file)) {
    LoadedDocument doc;
    doc.outcome = LoadOutcome::kUnreadable;
    doc.error = e;
    return doc;
  }
  return ParseRegistryDocument(snapshot.bytes, path);
}

std::unique_ptr<XmlTag> NewRegistryDocument(const Common::String& name) {
  auto root = std::make_unique<XmlTag>("registry");
  root->SetAttribute("name", name);
  return root;
}

Common::Error CreateKeyFile(FileAccessor& accessor, const Common::String& name) {
  std::unique_ptr<Common::MemoryFile> text = Common::MemoryFile::Create();
  SaveXml(NewRegistryDocument(name).get(), *text, kXmlIndent | kXmlByteOrderMark);
  if (text->Failed()) return text->TakeLastError();
  return accessor.CreateIfMissing(text->GetData(), text->Size());
}

// FileItem ---------------------------------------------------------------------------------

FileItem::FileItem(std::unique_ptr<FileAccessor> accessor, Common::String name,
                   WriteBackStatusPtr status, bool creating)
    : name_(std::move(name)), accessor_(std::move(accessor)), status_(std::move(status)) {
  std::unique_ptr<ri_file> file;
  bool missing = accessor_->LockShared(file).Code() == FileError::kNotFound;
  if (file != nullptr) {
    const Common::Error unreadable = read_.Read(*file);
    file.reset();  // releases the shared lock
    if (!unreadable) {
      LoadedDocument doc = ParseRegistryDocument(read_.bytes, accessor_->Path());
      missing = doc.outcome == LoadOutcome::kMissing;
      current_ = std::move(doc.root);
    }
  }
  // The bytes read stand for the document as read: parsed again only when a write-back
  // finds the file changed and has to merge.
  baseRead_ = current_ != nullptr;
  if (!baseRead_) {
    read_ = FileSnapshot();
    // Nothing usable on disk. Only a key being created is a change by itself: a file that
    // is damaged or cannot be read stays as it is unless this tree writes into it.
    current_ = NewRegistryDocument(name_);
    modified_ = creating && missing;
  }
  if (current_->GetAttribute("name", u"") != name_) {
    MV_SAFE_ASSERT_AT("CurrentXmlData->getString(ATTR_NAME, String()) == name", kRegEngineSource);
  }
  root_ = std::make_unique<TagItem>(current_.get(), modified_);
}

FileItem::~FileItem() {
  try {
    Common::Error e;
    try {
      e = WriteBack();
    } catch (const Common::Error& thrown) {
      e = thrown;
    } catch (...) {
      // Out of memory while writing back: the file on disk is left as it was, and the
      // caller must not take the change for written.
      e = MakeFileError(FileError::kNoMemory, MV_SITE("WriteBack"));
    }
    if (status_ != nullptr) status_->Record(e);
  } catch (...) {
    // Not even the failure could be recorded; the file on disk is left as it was.
  }
}

std::unique_ptr<ItemIterator> FileItem::GetIterator() {
  return root_ != nullptr ? root_->GetIterator() : nullptr;
}

std::unique_ptr<ItemProps> FileItem::GetProps() {
  return root_ != nullptr ? root_->GetProps() : nullptr;
}

Common::Error FileItem::CreateSubitem(Sort sort, const Common::String& name,
                                      std::unique_ptr<Item>& out) {
  return root_->CreateSubitem(sort, name, out);
}

Common::Error FileItem::WriteBack() {
  if (deleted_ || !modified_) return Common::Error();
  std::unique_ptr<rio_file> locked;
  // Without the lock there is no trustworthy picture of the file to merge with: writing
  // would drop whatever it holds, so the change is reported as not written instead.
  Common::Error e = accessor_->LockExclusive(locked);
  if (e) return e;
  return WriteMerged(*locked);
}

Common::Error FileItem::WriteMerged(rio_file& locked) {
  const Common::String path = accessor_->Path();
  FileSnapshot now;
  if (Common::Error e = now.Read(locked)) return e;

  std::unique_ptr<XmlTag> merged;
  const XmlTag* written = current_.get();
  LoadedDocument disk;
  disk.outcome = LoadOutcome::kLoaded;
  if (baseRead_ && now.SameFile(read_)) {
    // Nobody wrote the file since it was read: the merge would give this tree's document,
    // which is only put into the written form (write-back is the document's last use).
    NormalizeRegistryDocument(*current_, name_);
  } else {
    merged = NewRegistryDocument(name_);
    written = merged.get();
    disk = ParseRegistryDocument(now.bytes, path);
    std::unique_ptr<XmlTag> base =
        baseRead_ ? ParseRegistryDocument(read_.bytes, path).root : nullptr;
    // A file damaged since it was read says nothing about what other writers did: it is
    // merged as if it still held what was read, so that none of that is lost.
    const XmlTag* onDisk = disk.outcome == LoadOutcome::kDamaged ? base.get() : disk.root.get();
    MergeRegistryDocuments(base.get(), current_.get(), onDisk, *merged);
  }
  // Serialised in memory first, so that the temporary file is written in one call.
  std::unique_ptr<Common::MemoryFile> text = Common::MemoryFile::Create();
  SaveXml(written, *text, kXmlIndent | kXmlByteOrderMark);
  if (text->Failed()) return text->TakeLastError();

  Common::Error e = WriteTempFile(*accessor_, *text);
  if (e) return e;
  Common::String keptAs;
  if (disk.outcome == LoadOutcome::kDamaged) {
    // The damaged file is kept for whoever wants to recover it, never just overwritten.
    e = accessor_->KeepAside(keptAs);
    if (e) {
      accessor_->RemoveTempFile();
      return e;
    }
  }
  e = accessor_->CommitTempFile();
  if (e) return e;
  if (disk.outcome != LoadOutcome::kDamaged) return Common::Error();
  const std::string dir = ToSystemFileName(path.substr(0, path.rfind(u'/') + 1));
  Common::Error report =
      MakeFileError(FileError::kCorrupted, MV_SITE("WriteBack"), ToSystemFileName(path).c_str(),
                    (dir + ToSystemFileName(keptAs)).c_str());
  report.SetReason(disk.error);
  return report;
}

}  // namespace Common::Registry
