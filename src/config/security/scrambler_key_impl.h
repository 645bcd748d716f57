// The data cipher of a scrambler session: an AES-256 key and IV derived afresh for every
// operation from the session's seed and the key-material table (M = MD5(S|T),
// K1 = SHA-256(S|T|M), IV0 = AES-ECB_K1(M), key = AES-CBC_K1,IV0(K1), IV = key[16..31])
// and wiped after it; the plaintext is the length as u32 little-endian, 12 zero bytes, the
// data and PKCS#7 padding, AES-256-CBC encrypted.
//
//   Scrambler::SessionScramblerTraits traits;
//   FileUtils::BinaryData c = EncryptDataImpl(traits, seed, data, size);  // 16*(n/16)+32 bytes
#pragma once

#include <cstdint>

#include "core/base/non_copyable.h"
#include "files/util/file_io.h"

// The largest number of bytes a session encrypts (and can decrypt back): 1 MiB.
inline constexpr std::uint64_t kMaxProtectedSize = 0x100000;

namespace Scrambler {

// The two inputs of the key derivation.
class ScramblerTraits : public Common::NonCopyable {
 public:
  virtual ~ScramblerTraits() = default;
  // The seed as the derivation uses it.
  virtual FileUtils::BinaryData PrepareSeed(const FileUtils::BinaryData& seed) const = 0;
  virtual FileUtils::BinaryData GetKeyMaterial() const = 0;
};

// Sessions keep their seed scrambled; the table is held scrambled too. Both are
// unscrambled at each use.
class SessionScramblerTraits final : public ScramblerTraits {
 public:
  FileUtils::BinaryData PrepareSeed(const FileUtils::BinaryData& seed) const override;
  FileUtils::BinaryData GetKeyMaterial() const override;
};

}  // namespace Scrambler

// Throws 0x26A0001 (the library's error record as cause) when a cipher or digest call fails.
void GenerateAESKey(const Scrambler::ScramblerTraits& traits, const FileUtils::BinaryData& seed,
                    std::uint8_t (&iv)[16], std::uint8_t (&key)[32]);
void GetScramblerHashes(const FileUtils::BinaryData& s, const FileUtils::BinaryData& t,
                        std::uint8_t (&m)[16], std::uint8_t (&k1)[32]);

// Throws 0x26A0013 for more than kMaxProtectedSize bytes, 0x26A0014 when the cipher fails.
FileUtils::BinaryData EncryptDataImpl(const Scrambler::ScramblerTraits& traits,
                                      const FileUtils::BinaryData& seed, const std::uint8_t* data,
                                      std::uint64_t size);
// Throws 0x26A0013 for a ciphertext that is not whole blocks of at least one block, or
// whose length word is out of range; 0x26A0015 when the cipher fails or the zero bytes and
// padding of the plaintext are wrong (a key that does not belong to the data).
FileUtils::BinaryData DecryptDataImpl(const Scrambler::ScramblerTraits& traits,
                                      const FileUtils::BinaryData& seed,
                                      const std::uint8_t* ciphertext, std::uint64_t size);
