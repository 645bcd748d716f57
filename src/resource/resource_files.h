// The program's own resource archive, opened once per process, and its members as
// files of the file layer or as whole blocks, found by the UI-language search (each
// code of the language list, then the root copy).
//
//   std::unique_ptr<si_file> eula(OpenResourceFileA("eula.txt"));   // "de/eula.txt" first
//   if (!eula) return;                                               // absent everywhere
//   std::uint32_t size = 0;
//   raw_data def = ReadResourceFile("def_config", size);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/iface/file.h"
#include "resource/resource_archive.h"

// The process archive (the program's own, see ResourceArchive::Open), opened on first
// use and closed at exit; null when there is none (the next call tries again).
ResourceArchive::Archive* GetResourceArchive();

// An si_file over one member: reads, rewinds and sizes through the plain-function
// interface and turns the member's errors back into its own stored error.
class SIFileWrapper : public si_file {
 public:
  // Takes the member over; it must not be null.
  explicit SIFileWrapper(ResourceArchive::File* member);
  ~SIFileWrapper() override;

  void Read(void* buffer, std::uint64_t size, std::uint64_t& done) override;
  void Rewind() override;
  std::uint64_t Size() override;

 private:
  void StoreFailure(std::uint32_t code, const char* operation);

  ResourceArchive::File* member_;
};

// The member found by the language search, or null when it is absent or there is no
// archive. OpenResourceFile narrows the name by keeping the low byte of each unit.
std::unique_ptr<si_file> OpenResourceFileA(const char* name);
std::unique_ptr<si_file> OpenResourceFile(const char16_t* name);

// The whole member found by the language search, or null (absent, empty, unreadable,
// no archive).
raw_data ReadResourceFile(const char* name, std::uint32_t& size);

// The codes of the member "locales" split at its commas (empty pieces kept); empty
// when the member is missing or empty.
std::vector<std::string> GetAvailableLanguages();
