// The resource archive as a plain-function interface with opaque handles: the zip
// archive in the program's own ".zip" section, or in a ".dat" file beside the program
// that replaces it, and the language search that finds a member of the current UI
// language (language.h) before the root copy. Errors of a member are handed over in
// the error byte form.
//
//   ResourceArchive::Archive* archive = ResourceArchive::Open(GetModulePath().c_str());
//   std::uint32_t size = 0;
//   raw_data xml = ResourceArchive::ReadWholeFile(archive, "resource.xml", nullptr, size);
//   ResourceArchive::Close(archive);
//
// Member names are narrow '/'-separated paths ("de/resource.xml"), looked up ignoring
// the case of ASCII letters; the language "en" stands for the root copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/iface/file.h"

namespace ResourceArchive {

struct Archive;  // an opened archive: may be shared between threads
struct File;     // one open member: used by one thread at a time

// Opens the archive of the program at `modulePath`: "<path without extension>.dat"
// when it exists and is trusted (a regular file owned by root or by the program's
// owner, not writable by group or others, in a directory of the same kind), otherwise
// the program file itself. Null when there is no path, no file or no archive in the
// file taken (a trusted ".dat" that is no archive does not fall back to the program).
Archive* Open(const char16_t* modulePath);
void Close(Archive* archive);

// With a language code: that language only ("en": the root copy, "": nothing); with
// null: the language search. Null when absent.
File* OpenFile(Archive* archive, const char* name, const char* language);
void CloseFile(File* file);

// These three answer false at once, changing nothing, for a null handle or a member
// that already holds an error; otherwise true when the member holds no error after.
bool GetFileSize(File* file, std::uint64_t& size);
bool RewindFile(File* file);
bool ReadFile(File* file, void* buffer, std::uint32_t count, std::uint32_t& done);

// The member's stored error in byte form (a block freed with free(); 0x01 alone when
// there was none), leaving no error in the member. Null for a null handle.
std::uint8_t* GetLastError(File* file, std::uint32_t& size);

// Writes the code under which the language search finds `name` ("en" for the root
// copy or when it is found nowhere): at most length - 1 bytes and a NUL.
void FindLanguage(Archive* archive, const char* name, char* buffer, std::size_t length);

// The whole member (language search with a null language), or null when it is absent,
// empty or unreadable; size is written only on success.
raw_data ReadWholeFile(Archive* archive, const char* name, const char* language,
                       std::uint32_t& size);

// The name of the ".dat" file that replaces the archive of the program at `modulePath`:
// the extension after the last '.' of the last component (not a leading one) is
// replaced, or ".dat" appended ("/opt/x/setup.bin" and "/opt/x/setup" both give
// "/opt/x/setup.dat").
Common::String DatFilePath(const Common::String& modulePath);

}  // namespace ResourceArchive
