// The protected container: a 20-byte header (magic 0xFFABCDEF, header size, the lengths of
// parts A and B, the method; u32 little-endian), part A, a Base64 descriptor text holding
// the MD5 of part B, and part B, the payload. A metadata container (method 0) carries a
// session's 128 random bytes and the set's name and is stored Blowfish-scrambled as
// "<name>.secmeta"; a data container (method 3) carries the ciphertext as "<name>.secdata".
//
//   FileUtils::BinaryData file = MakeSessionMeta("MOK");         // 228 bytes, scrambled
//   SessionMeta meta = LoadSessionMeta(file.Data(), file.size);  // name "MOK", the seed
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/common_string.h"
#include "files/util/file_io.h"

inline constexpr std::uint32_t kContainerMagic = 0xFFABCDEF;
inline constexpr std::uint32_t kContainerHeaderSize = 20;
inline constexpr std::uint32_t kMethodSessionMeta = 0;
inline constexpr std::uint32_t kMethodSessionData = 3;
inline constexpr std::size_t kSessionSeedSize = 128;

struct ParsedContainer {
  FileUtils::BinaryData partA;
  FileUtils::BinaryData partB;
};

FileUtils::BinaryData BuildCryptContainer(std::uint32_t method, const FileUtils::BinaryData& a,
                                          const FileUtils::BinaryData& b);
// Checks, in this order: under 4 bytes 0x26A0001; no magic or 20 bytes or fewer 0x26A0016;
// header size under 20 or parts past the end 0x26A0017; another method 0x26A0018 (naming
// the method found and the one expected). Bytes after part B are ignored.
ParsedContainer ParseEncryptedData(std::uint32_t expectedMethod, const std::uint8_t* bytes,
                                   std::uint64_t length);
// Part A must hold a JSON object whose "MD5" is the MD5 text of part B: 0x26A0017 otherwise.
void VerifySessionalData(const ParsedContainer& container);
// The "Key" member of part A (the set's name); 0x26A0017 when missing or empty.
Common::String LoadSessionKey(const ParsedContainer& container);

// The MD5 of the bytes in the GUID text form: "98500190-D23C-B04F-D696-3F7D28E17F72" for "abc".
std::string Md5Text(const std::uint8_t* bytes, std::uint64_t size);
// Part A of a data container: Base64 of {"MD5":"<MD5 text of B>"}.
FileUtils::BinaryData MakeMd5Descriptor(const FileUtils::BinaryData& b);
FileUtils::BinaryData MakeDataContainer(const FileUtils::BinaryData& ciphertext);
// Part B of a verified data container.
FileUtils::BinaryData OpenDataContainer(const std::uint8_t* bytes, std::uint64_t length);
// The base64 part A decoded to text; empty when it is not Base64.
std::string DecodeBase64Text(const FileUtils::BinaryData& partA);

// True for a name a set may have: not empty, and no '"', '\\', '/' or control character,
// since the name is written into the metadata's JSON as it is and is part of file names.
bool IsValidSetName(std::string_view utf8Name);

// A new "<name>.secmeta" file: 128 random bytes and the name, scrambled. Throws 0x26A0005
// for a name IsValidSetName refuses, and the random generator's errors.
FileUtils::BinaryData MakeSessionMeta(const std::string& utf8Name);

struct SessionMeta {
  Common::String name;
  FileUtils::BinaryData seed;  // the 128 random bytes, kept scrambled
};
// Unscrambles, parses (method 0), verifies and reads a "<name>.secmeta" file.
SessionMeta LoadSessionMeta(const std::uint8_t* bytes, std::uint64_t length);
