#include "resource/resource_archive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/text/utf.h"
#include "core/threads/mutex.h"
#include "resource/language.h"
#include "resource/resource_archive_impl.h"

namespace ResourceArchive {
namespace {

// The first buffer of a whole-member read; it doubles until the member fits.
constexpr std::size_t kFirstBlock = 65536;

// Opens one member by its full name inside the archive; the directory's stored error
// for a missing member is dropped.
File* OpenMember(Archive& archive, const std::string& name) {
  Common::String wide;
  Utf8ToUtf16(wide, name.c_str(), name.size());
  Common::LockGuard<Common::Mutex> lock(archive.mutex);
  std::unique_ptr<si_file> member(archive.dir->OpenI(wide.c_str(), true));
  archive.dir->ClearLastError();
  if (!member) return nullptr;
  return new File{std::move(member)};
}

// The member of one language: "en" is the root copy, "" nothing.
File* OpenInLanguage(Archive& archive, const std::string& code, const char* name) {
  if (code.empty()) return nullptr;
  if (code == "en") return OpenMember(archive, name);
  return OpenMember(archive, code + "/" + name);
}

// The language search: each code of the current list, then the root copy. `found`
// receives the code that opened ("en" for the root copy or nothing).
File* SearchMember(Archive& archive, const char* name, std::string& found) {
  for (const std::string& code : CopyLanguageList()) {
    if (File* file = OpenInLanguage(archive, code, name)) {
      found = code;
      return file;
    }
  }
  found = "en";
  return OpenMember(archive, name);
}

bool Usable(File* file) { return file != nullptr && !file->member->Failed(); }

}  // namespace

void Close(Archive* archive) { delete archive; }

File* OpenFile(Archive* archive, const char* name, const char* language) {
  if (archive == nullptr || name == nullptr) return nullptr;
  if (language != nullptr) return OpenInLanguage(*archive, language, name);
  std::string found;
  return SearchMember(*archive, name, found);
}

void CloseFile(File* file) { delete file; }

bool GetFileSize(File* file, std::uint64_t& size) {
  if (!Usable(file)) return false;
  size = file->member->Size();
  return !file->member->Failed();
}

bool RewindFile(File* file) {
  if (!Usable(file)) return false;
  file->member->Rewind();
  return !file->member->Failed();
}

bool ReadFile(File* file, void* buffer, std::uint32_t count, std::uint32_t& done) {
  if (!Usable(file)) return false;
  done = 0;
  std::uint64_t read = 0;
  file->member->Read(buffer, count, read);
  done = static_cast<std::uint32_t>(read);
  return !file->member->Failed();
}

std::uint8_t* GetLastError(File* file, std::uint32_t& size) {
  if (file == nullptr) return nullptr;
  const Common::SerializedError bytes = Common::SerializeError(file->member->TakeLastError());
  size = bytes.size;
  return bytes.data;
}

void FindLanguage(Archive* archive, const char* name, char* buffer, std::size_t length) {
  std::string found = "en";
  if (archive != nullptr && name != nullptr) CloseFile(SearchMember(*archive, name, found));
  if (buffer == nullptr || length == 0) return;
  const std::size_t n = std::min(found.size(), length - 1);
  std::memcpy(buffer, found.data(), n);
  buffer[n] = '\0';
}

raw_data ReadWholeFile(Archive* archive, const char* name, const char* language,
                       std::uint32_t& size) {
  std::unique_ptr<File, decltype(&CloseFile)> file(OpenFile(archive, name, language), &CloseFile);
  if (!file) return nullptr;
  std::uint64_t total = 0;
  if (!GetFileSize(file.get(), total) || total == 0 || total > UINT32_MAX) return nullptr;
  // The size is only the member's claim: the buffer grows as bytes arrive, so that a claim
  // the data does not keep costs no more memory than the data.
  std::size_t capacity = std::min<std::uint64_t>(total, kFirstBlock);
  raw_data data(static_cast<std::uint8_t*>(std::malloc(capacity)));
  std::uint64_t done = 0;
  while (data && done < total) {
    if (done == capacity) {
      capacity = std::min<std::uint64_t>(total, 2 * static_cast<std::uint64_t>(capacity));
      auto* grown = static_cast<std::uint8_t*>(std::realloc(data.get(), capacity));
      if (grown == nullptr) return nullptr;
      data.release();
      data.reset(grown);
    }
    std::uint64_t got = 0;
    file->member->Read(data.get() + done, capacity - done, got);
    if (file->member->Failed() || got == 0) return nullptr;
    done += got;
  }
  if (!data) return nullptr;
  size = static_cast<std::uint32_t>(total);
  return data;
}

Common::String DatFilePath(const Common::String& modulePath) {
  for (std::size_t i = modulePath.size(); i-- > 0;) {
    if (modulePath[i] == u'/') break;
    if (modulePath[i] == u'.') {
      if (i == 0) break;
      return modulePath.substr(0, i) + u".dat";
    }
  }
  return modulePath + u".dat";
}

}  // namespace ResourceArchive
