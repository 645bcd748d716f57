/*
 * Shares one archive handle across the process and serves its members as file objects or as whole
 * blocks. The readers get the handle from GetResourceArchive, which opens it on demand and
 * publishes it through an atomic pointer without a lock. Members opened as files are owned by a
 * SIFileWrapper; once it stores an error, its later reads, rewinds and size queries return at once
 * without touching the member.
 */
#include "resource/resource_files.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "core/cmdline/module_path.h"
#include "core/text/string_helpers.h"
#include "files/iface/file_errors.h"

namespace {

// Constant initialisation sets the null before any static constructor runs, so a handle published
// by an early one is not overwritten later.
constinit std::atomic<ResourceArchive::Archive*> g_archive{nullptr};

void CloseProcessArchive() { ResourceArchive::Close(g_archive.exchange(nullptr)); }

}  // namespace

ResourceArchive::Archive* GetResourceArchive() {
  if (ResourceArchive::Archive* published = g_archive.load(std::memory_order_acquire))
    return published;
  ResourceArchive::Archive* opened = ResourceArchive::Open(GetModulePath().c_str());
  if (opened == nullptr) return nullptr;
  ResourceArchive::Archive* expected = nullptr;
  // Two threads may both have opened the archive, but only the first exchange succeeds. A failed
  // exchange loads the winner's handle into `expected`, so the loser closes its own and both
  // callers end up with the same one.
  if (!g_archive.compare_exchange_strong(expected, opened, std::memory_order_acq_rel)) {
    ResourceArchive::Close(opened);
    return expected;
  }
  // Only the thread that published its handle gets here, and the static initialiser registers the
  // exit handler a single time.
  static const bool registered = (std::atexit(&CloseProcessArchive), true);
  (void)registered;
  return opened;
}

SIFileWrapper::SIFileWrapper(ResourceArchive::File* member) : member_(member) {}

SIFileWrapper::~SIFileWrapper() { ResourceArchive::CloseFile(member_); }

void SIFileWrapper::Read(void* buffer, std::uint64_t size, std::uint64_t& done) {
  done = 0;
  if (Failed()) return;
  // Members are below 4 GiB: a larger request simply asks for everything that is left.
  const auto count = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(size, std::numeric_limits<std::uint32_t>::max()));
  std::uint32_t read = 0;
  const bool ok = ResourceArchive::ReadFile(member_, buffer, count, read);
  // Set before the result is looked at, so a failed read still passes on the count it reported.
  done = read;
  if (!ok) StoreFailure(FileError::kRead, "Read");
}

void SIFileWrapper::Rewind() {
  if (Failed()) return;
  if (!ResourceArchive::RewindFile(member_)) StoreFailure(FileError::kSeek, "Rewind");
}

std::uint64_t SIFileWrapper::Size() {
  if (Failed()) return 0;
  std::uint64_t size = 0;
  if (!ResourceArchive::GetFileSize(member_, size)) StoreFailure(FileError::kRead, "Size");
  return size;
}

// The member's own error when it reports one, otherwise a plain one of this wrapper.
void SIFileWrapper::StoreFailure(std::uint32_t code, const char* operation) {
  std::uint32_t size = 0;
  std::uint8_t* bytes = ResourceArchive::GetLastError(member_, size);
  Common::Error reported =
      bytes != nullptr ? Common::DeserializeError(bytes, size) : Common::Error();
  // The serialized error is released here once it is decoded; free accepts the null of a member
  // that reported none.
  std::free(bytes);
  if (reported.Failed()) {
    SetLastError(reported);
    return;
  }
  SetLastError(MakeFileError(code, MV_ERROR_SITE_IN("core/common/zipopen", operation)));
}

std::unique_ptr<si_file> OpenResourceFileA(const char* name) {
  ResourceArchive::Archive* archive = GetResourceArchive();
  if (archive == nullptr) return nullptr;
  ResourceArchive::File* member = ResourceArchive::OpenFile(archive, name, nullptr);
  if (member == nullptr) return nullptr;
  return std::make_unique<SIFileWrapper>(member);
}

std::unique_ptr<si_file> OpenResourceFile(const char16_t* name) {
  if (name == nullptr) return nullptr;
  std::string narrow;
  // U+0041 and U+0141 both become 0x41, so names that differ only in the high byte open the same
  // member.
  for (const char16_t* p = name; *p != 0; ++p) narrow.push_back(static_cast<char>(*p & 0xFF));
  return OpenResourceFileA(narrow.c_str());
}

raw_data ReadResourceFile(const char* name, std::uint32_t& size) {
  return ResourceArchive::ReadWholeFile(GetResourceArchive(), name, nullptr, size);
}

std::vector<std::string> GetAvailableLanguages() {
  std::uint32_t size = 0;
  raw_data data = ReadResourceFile("locales", size);
  if (!data || size == 0) return {};
  std::vector<std::string> pieces;
  // The block is turned into a string by its explicit size, so it needs no terminating zero.
  return SplitByChar(std::string(reinterpret_cast<const char*>(data.get()), size), ',', pieces);
}
