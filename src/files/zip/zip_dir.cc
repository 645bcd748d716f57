// The archive as a directory: loading the central directory, listing it, looking members
// up by name and opening them.
#include <new>

#include "files/zip/zip_file.h"
#include "files/zip/zip_impl.h"

using namespace ZipFormat;

namespace ZipFormat {

bool ParseCentralEntry(const std::uint8_t* directory, std::uint32_t directorySize,
                       std::uint32_t pos, CentralEntry& entry) {
  // pos is compared first because directorySize - pos is unsigned and would wrap when pos lies
  // past the end. On failure entry is left untouched.
  if (directory == nullptr || pos > directorySize || directorySize - pos < kCentralSize) {
    return false;
  }
  const std::uint8_t* p = directory + pos;
  // Name, extra field and comment follow the fixed part, so length is also the step to the next
  // entry. Three 16-bit lengths cannot overflow the sum.
  const std::uint32_t length = kCentralSize + U16(p + 28) + U16(p + 30) + U16(p + 32);
  if (directorySize - pos < length) return false;
  entry.method = U16(p + 10);
  entry.crc = U32(p + 16);
  entry.compressedSize = U32(p + 20);
  entry.size = U32(p + 24);
  entry.nameLength = U16(p + 28);
  entry.localOffset = U32(p + 42);
  // Points into directory and is not a copy, so it is valid just as long as that buffer.
  entry.name = p + kCentralSize;
  entry.length = length;
  return true;
}

}  // namespace ZipFormat

// ---- zip_file_impl ----

namespace {

// The Zip64 locator sits right before the end record; an unreadable spot counts as none.
bool HasZip64Locator(ri_file& file, std::uint64_t endPos) {
  if (endPos < kZip64LocatorSize) return false;
  std::uint8_t locator[kZip64LocatorSize];
  file.Seek(endPos - kZip64LocatorSize);
  const bool found = !file.Failed() && ReadExact(file, locator, sizeof locator) == sizeof locator &&
                     U32(locator) == kZip64LocatorSignature;
  // A failed probe must not leave its error on the file, or Load would take it for a read failure
  // of its own.
  file.ClearLastError();
  return found;
}

}  // namespace

// A bad archive is reported through the last error that Load sets, so callers test Failed() after
// construction.
zip_file_impl::zip_file_impl(std::unique_ptr<ri_file> file)
    : state_(std::make_shared<zip_file_state>()) {
  state_->file = std::move(file);
  Load();
}

// Copies share one state_, so a view needs no second load of the directory and keeps the archive's
// file object alive.
zip_file_impl::zip_file_impl(const zip_file_impl& other) : file_object(), state_(other.state_) {
  SetLastError(other.LastError());
}

void zip_file_impl::Load() {
  const char* const fn = "zip_file_impl";
  ri_file& file = *state_->file;
  Common::Error error;
  const std::uint64_t endPos = SearchCentralDir(file, error);
  if (endPos == 0) return SetLastError(std::move(error));

  std::uint8_t end[kEndSize];
  file.Seek(endPos);
  if (!file.Failed()) ReadExact(file, end, sizeof end);
  if (file.Failed()) return SetLastError(TakeReadError(file, fn, __LINE__));

  const std::uint32_t directorySize = U32(end + 12);
  const std::uint32_t directoryOffset = U32(end + 16);
  // Zip64 keeps its real sizes in records this reader does not read: refuse such an
  // archive rather than misread it (it also carries any archive over 4 GiB).
  if (HasZip64Locator(file, endPos) || directorySize == kZip64Escape ||
      directoryOffset == kZip64Escape) {
    return SetLastError(MakeFileError(FileError::kNotSupported, MV_SITE(fn)));
  }
  const std::uint16_t entries = U16(end + 8);
  // Both entry counts must agree and both disk numbers be 0, so archives split over several disks
  // are refused, as is one with no entries. The 64-bit sum cannot wrap, and its bound keeps base
  // from going negative.
  if (entries != U16(end + 10) || U16(end + 4) != 0 || U16(end + 6) != 0 || entries == 0 ||
      static_cast<std::uint64_t>(directoryOffset) + directorySize > endPos) {
    return SetLastError(MakeFileError(FileError::kCorrupted, MV_SITE(fn)));
  }
  state_->entryCount = entries;
  // Offsets in the archive count from its own start, so bytes put in front of it show up as base.
  // With endPos 10500, size 500 and offset 9000, the directory starts at 10000 and base is 1000.
  state_->base = static_cast<std::int64_t>(endPos - directorySize - directoryOffset);
  state_->directoryStart = static_cast<std::int64_t>(endPos - directorySize);

  std::unique_ptr<std::uint8_t[]> directory(new (std::nothrow) std::uint8_t[directorySize + 1]);
  if (!directory) return SetLastError(MakeFileError(FileError::kNoMemory, MV_SITE(fn)));
  file.Seek(endPos - directorySize);
  if (!file.Failed()) ReadExact(file, directory.get(), directorySize);
  if (file.Failed()) return SetLastError(TakeReadError(file, fn, __LINE__));
  state_->directorySize = directorySize;
  // Stored last, so a non-null directory means that loading went through; the listing methods test
  // it for that.
  state_->directory = std::move(directory);
}

si_file* zip_file_impl::OpenEntry(std::uint32_t pos) {
  CentralEntry entry;
  // pos must be an offset at which this directory parses; OpenI turns failed iterators away before
  // it gets here.
  ParseCentralEntry(state_->directory.get(), state_->directorySize, pos, entry);
  si_file* member = new (std::nothrow) file_in_zip(state_, entry);
  if (member == nullptr) {
    SetLastError(MakeFileError(FileError::kNoMemory, MV_SITE("OpenI")));
    return nullptr;
  }
  ClearLastError();
  return member;
}

si_file* zip_file_impl::OpenI(const char16_t* name, bool manualLock) {
  std::unique_ptr<iterator> it(GetIterator(name));
  if (!it) return nullptr;
  return OpenI(it.get(), manualLock);
}

si_file* zip_file_impl::OpenI(iterator* it, bool) {
  auto* zit = dynamic_cast<zip_iterator*>(it);
  if (zit == nullptr || zit->Failed()) {
    SetLastError(MakeFileError(FileError::kOpen, MV_SITE("OpenI")));
    return nullptr;
  }
  return OpenEntry(zit->Position());
}

si_file* zip_file_impl::OpenI(const file_identifier* id, bool manualLock) {
  auto* zid = dynamic_cast<const zip_identifier*>(id);
  if (zid == nullptr || !state_->directory) {
    SetLastError(MakeFileError(FileError::kOpen, MV_SITE("OpenI")));
    return nullptr;
  }
  // The temporary iterator parses the entry again, so an identifier whose position does not parse
  // ends in the Failed() test of the iterator overload.
  zip_iterator it(*state_, zid->Position(), zid->Remaining());
  return OpenI(&it, manualLock);
}

si_dir* zip_file_impl::NotSupported(const char* function, std::uint32_t line) {
  // The site is built from the arguments, so the error names the calling method and its line.
  SetLastError(MakeFileError(
      FileError::kNotSupported,
      Common::ErrorSite{Common::SiteFileBase(kSource) + line, kSource, function, line}));
  return nullptr;
}

si_dir* zip_file_impl::OpenDir(const char16_t* name) {
  if (name == nullptr || Common::String(name) != u".") return NotSupported("OpenDir", __LINE__);
  auto* view = new (std::nothrow) zip_file_impl(*this);
  if (view == nullptr) {
    SetLastError(MakeFileError(FileError::kNoMemory, MV_SITE("OpenDir")));
    return nullptr;
  }
  ClearLastError();
  return view;
}

si_dir* zip_file_impl::OpenDir(iterator*) { return NotSupported("OpenDir", __LINE__); }

si_dir* zip_file_impl::OpenDir(const file_identifier*) { return NotSupported("OpenDir", __LINE__); }

// The archive is flat: the whole path stays the member name.
si_dir* zip_file_impl::OpenParentDir(const char16_t**) { return OpenDir(u"."); }

i_dir::iterator* zip_file_impl::GetIterator() {
  if (!state_->directory) {
    SetLastError(MakeFileError(FileError::kCorrupted, MV_SITE("GetIterator")));
    return nullptr;
  }
  // The result can be non-null and already failed, when the first entry does not parse, so callers
  // test Failed() as well as null.
  auto* it = new (std::nothrow) zip_iterator(*state_, 0, state_->entryCount);
  if (it == nullptr) {
    SetLastError(MakeFileError(FileError::kNoMemory, MV_SITE("GetIterator")));
    return nullptr;
  }
  ClearLastError();
  return it;
}

i_dir::iterator* zip_file_impl::GetIterator(const char16_t* name) {
  std::unique_ptr<iterator> it(GetIterator());
  if (!it) return nullptr;
  auto& zit = static_cast<zip_iterator&>(*it);
  // The walk is linear and the first match wins, so of duplicate names the earlier one is found.
  // An unknown or null name runs until the iterator fails and passes on its error, which is
  // kEndOfFile when every entry parsed.
  for (;;) {
    if (zit.Failed()) {
      SetLastError(zit.TakeLastError());
      return nullptr;
    }
    if (name != nullptr && zit.NameMatches(name)) return it.release();
    zit.Next();
  }
}

i_dir::iterator* zip_file_impl::GetIterator(const file_identifier* id) {
  auto* zid = dynamic_cast<const zip_identifier*>(id);
  if (zid == nullptr) {
    SetLastError(MakeFileError(FileError::kNotFound, MV_SITE("GetIterator")));
    return nullptr;
  }
  if (!state_->directory) {
    SetLastError(MakeFileError(FileError::kCorrupted, MV_SITE("GetIterator")));
    return nullptr;
  }
  // Position and remaining count together restore the iterator, so Next() goes on from there and
  // stops at the same last entry.
  auto* it = new (std::nothrow) zip_iterator(*state_, zid->Position(), zid->Remaining());
  if (it == nullptr) {
    SetLastError(MakeFileError(FileError::kNoMemory, MV_SITE("GetIterator")));
    return nullptr;
  }
  ClearLastError();
  return it;
}

i_dir::iterator* zip_file_impl::GetSelfIterator() {
  NotSupported("GetSelfIterator", __LINE__);
  return nullptr;
}

int zip_file_impl::CompareLocation(i_dir* other) {
  // Identity of the object decides: a view from OpenDir(u".") shares state_ and still compares as
  // different.
  return other == static_cast<i_dir*>(this) ? 0 : 2;
}

int zip_file_impl::CompareIdentifiers(const file_identifier* a, const file_identifier* b) {
  auto* za = dynamic_cast<const zip_identifier*>(a);
  auto* zb = dynamic_cast<const zip_identifier*>(b);
  if (za == nullptr || zb == nullptr) return 1;
  return za->Position() == zb->Position() && za->Remaining() == zb->Remaining() ? 0 : 1;
}

// ---- zip_iterator ----

zip_iterator::zip_iterator(const zip_file_state& state, std::uint32_t pos, std::uint32_t remaining)
    : state_(state), pos_(pos), remaining_(remaining) {
  ReadEntry("GetIterator", __LINE__);
}

// An entry that would run past the directory's end makes the listing fail as corrupted.
void zip_iterator::ReadEntry(const char* function, std::uint32_t line) {
  if (remaining_ == 0 ||
      !ParseCentralEntry(state_.directory.get(), state_.directorySize, pos_, entry_)) {
    entry_ = CentralEntry();
    name_.clear();
    SetLastError(MakeFileError(
        FileError::kCorrupted,
        Common::ErrorSite{Common::SiteFileBase(kSource) + line, kSource, function, line}));
    return;
  }
  name_.assign(entry_.name, entry_.name + entry_.nameLength);
}

void zip_iterator::Next() {
  if (Failed()) return;
  // remaining_ includes the current entry. With three entries it goes 3, 2, 1, and the third call
  // reports kEndOfFile while pos_ stays on the last entry.
  if (remaining_ < 2) {
    SetLastError(MakeFileError(FileError::kEndOfFile, MV_SITE("Next")));
    return;
  }
  --remaining_;
  // The parse has checked pos_ + length against the directory size, so the sum can neither wrap
  // nor pass the end.
  pos_ += entry_.length;
  ReadEntry("Next", __LINE__);
}

file_identifier* zip_iterator::GetIdentifier() {
  return new (std::nothrow) zip_identifier(pos_, remaining_);
}

bool zip_iterator::NameMatches(const char16_t* wanted) const {
  // Folding covers ASCII letters only; other characters compare by value, a name byte of 0xE9 with
  // U+00E9.
  auto fold = [](char16_t c) -> char16_t { return c >= u'a' && c <= u'z' ? c - 32 : c; };
  std::uint32_t i = 0;
  for (; wanted[i] != 0; ++i) {
    if (i == entry_.nameLength) return false;
    const char16_t have = entry_.name[i];
    // A backslash in the wanted name stands for the slash in the stored one, so dir\a.txt finds
    // DIR/A.TXT.
    if (wanted[i] == u'\\') {
      if (have != u'/') return false;
    } else if (fold(wanted[i]) != fold(have)) {
      return false;
    }
  }
  // The stored name must be used up as well: setup does not match setup.exe.
  return i == entry_.nameLength;
}

file_identifier* zip_identifier::Clone() const {
  return new (std::nothrow) zip_identifier(pos_, remaining_);
}

// ---- OpenZipDir ----

std::unique_ptr<si_dir> OpenZipDir(std::unique_ptr<ri_file> file) {
  if (!file) return nullptr;
  std::unique_ptr<zip_file_impl> zip(new (std::nothrow) zip_file_impl(std::move(file)));
  // Only null comes back on failure; the error goes with the discarded object, and the file it
  // owned is released too.
  if (!zip || zip->Failed()) return nullptr;
  return zip;
}
