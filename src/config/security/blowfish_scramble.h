// Blowfish in 64-bit cipher-feedback mode under the layer's fixed scrambling key, its first
// 8 bytes the initialisation vector: the scrambling of protected-set metadata and of the
// key-material table, and the value obscurer's cipher. Every call starts afresh, so equal
// input always gives equal output. This hides bytes from a casual look only: the key is
// in the program (config/security/scrambler_keys.h).
//
//   FileUtils::BinaryData plain = BlowfishScramble(data, size, ScrambleDirection::kDecrypt);
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/util/file_io.h"

enum class ScrambleDirection { kEncrypt, kDecrypt };

// Enciphers or deciphers `length` bytes of `in` into `out` (the same buffer is allowed).
void BlowfishCfb64(const std::uint8_t* in, std::uint8_t* out, std::size_t length,
                   ScrambleDirection direction);

// A new buffer of the same length (none for 0); its bytes are wiped when it is freed.
FileUtils::BinaryData BlowfishScramble(const std::uint8_t* bytes, std::uint64_t length,
                                       ScrambleDirection direction);
