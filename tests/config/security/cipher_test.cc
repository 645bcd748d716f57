/*
 * Checks the encryption of session data with AES-256-CBC, where key and IV are both derived from a
 * scrambled 128-byte seed. The plaintext is a 16-byte block with the data length and zeros, then
 * the data, then padding that is always present. Most tests send data through the two small
 * wrappers around the encrypt and decrypt calls. Others derive the key themselves, either to build
 * plaintexts the writer would not produce or to let the openssl command show the layout.
 * Everything depends on a seed number giving the same key each time.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "config/security/blowfish_scramble.h"
#include "config/security/scrambler_key_impl.h"
#include "config/security/security_errors.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "security_test_util.h"
#include "support/temp_dir.h"

namespace {

using SecurityTest::Narrow;
using SecurityTest::Pattern;
using SecurityTest::Text;
using SecurityTest::Thrown;

// A session seed as sessions keep it: 128 bytes, scrambled.
FileUtils::BinaryData Seed(unsigned which) {
  // The same number gives the same seed, which the tests use to derive one key repeatedly, while
  // different numbers stand for different sessions.
  const std::string plain = Pattern(128, which);
  return BlowfishScramble(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(),
                          ScrambleDirection::kEncrypt);
}

// Shared by the wrappers and by the direct GenerateAESKey calls, so both arrive at the same key
// for a seed.
const Scrambler::SessionScramblerTraits kTraits;

FileUtils::BinaryData Encrypt(const FileUtils::BinaryData& seed, const std::string& data) {
  return EncryptDataImpl(kTraits, seed, reinterpret_cast<const std::uint8_t*>(data.data()),
                         data.size());
}

FileUtils::BinaryData Decrypt(const FileUtils::BinaryData& seed, const std::string& ciphertext) {
  return DecryptDataImpl(kTraits, seed, reinterpret_cast<const std::uint8_t*>(ciphertext.data()),
                         ciphertext.size());
}

std::string HexOf(const std::uint8_t* bytes, std::size_t size) {
  std::string hex;
  // Two hex digits and the terminator that snprintf writes.
  char two[3];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    hex += two;
  }
  return hex;
}

// AES-256-CBC without padding under the session's key: plaintexts the writer never makes.
std::string EncryptRaw(const FileUtils::BinaryData& seed, const std::string& plain) {
  std::uint8_t iv[16];
  std::uint8_t key[32];
  GenerateAESKey(kTraits, seed, iv, key);
  // Without padding the ciphertext is exactly as long as the plaintext, which has to be a multiple
  // of 16.
  std::vector<unsigned char> out(plain.size());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int written = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
  // With whole blocks and no padding, the update call below emits everything, so no final call is
  // needed.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out.data(), &written, reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_CIPHER_CTX_free(ctx);
  return std::string(out.begin(), out.end());
}

TEST(DataCipher, CiphertextSizesAndRoundTrips) {
  const FileUtils::BinaryData seed = Seed(1);
  struct Case {
    std::size_t size;
    std::uint64_t ciphertext;
  };
  // The size is 16 for the first block plus the data padded to the next multiple of 16, with a
  // full extra block when it is already aligned. So 15 bytes give 16 + 16 = 32, 16 bytes give 16 +
  // 32 = 48, and the largest size, 0x100000, gives 0x100020.
  for (const Case& c : {Case{0, 32}, Case{1, 32}, Case{15, 32}, Case{16, 48}, Case{17, 48},
                        Case{3072, 3104}, Case{0x100000, 0x100020}}) {
    const std::string data = Pattern(c.size, 7);
    const FileUtils::BinaryData encrypted = Encrypt(seed, data);
    EXPECT_EQ(encrypted.size, c.ciphertext) << c.size;
    EXPECT_EQ(Text(Decrypt(seed, Text(encrypted))), data) << c.size;
    EXPECT_EQ(Text(Encrypt(seed, data)), Text(encrypted)) << "the IV is fixed per seed";
  }
}

TEST(DataCipher, SizesItCannotHandleAreNamed) {
  const FileUtils::BinaryData seed = Seed(1);
  // One byte above the largest size accepted in the test before.
  const Common::Error tooLarge = Thrown([&] { Encrypt(seed, std::string(0x100001, 'x')); });
  EXPECT_EQ(tooLarge.Code(), Security::kUnsupportedBufferSize);
  EXPECT_EQ(Narrow(tooLarge.Message()),
            "Buffer of size '1048577' is not supported by raw data encrypt/decrypt operations.");
  // Nothing at all, less than one block, and more than two blocks but not a whole number of them.
  for (std::size_t size : {std::size_t{0}, std::size_t{15}, std::size_t{40}}) {
    const Common::Error error = Thrown([&] { Decrypt(seed, std::string(size, 'x')); });
    EXPECT_EQ(error.Code(), Security::kUnsupportedBufferSize);
    EXPECT_NE(Narrow(error.Message()).find("'" + std::to_string(size) + "'"), std::string::npos);
  }
}

// Another seed (another metadata file) never yields bytes: the length word, the zero bytes
// of block 0 and the padding all have to fit.
TEST(DataCipher, WrongKeyNeverYieldsBytes) {
  const std::string ciphertext = Text(Encrypt(Seed(1), Pattern(40, 2)));
  for (unsigned other = 2; other < 200; ++other) {
    const std::uint32_t code = Thrown([&] { Decrypt(Seed(other), ciphertext); }).Code();
    // Either code is right, since a wrong key turns the plaintext into noise and it depends on
    // that noise which check fails first.
    EXPECT_TRUE(code == Security::kUnsupportedBufferSize || code == Security::kDecryptFailed)
        << std::hex << code;
  }
  const FileUtils::BinaryData seed = Seed(1);
  // The length word is little-endian. The count of 4 is needed because the literal contains zero
  // bytes.
  const std::string length5 = std::string("\x05\0\0\0", 4);
  struct Case {
    const char* name;
    std::string plain;
    std::uint32_t code;
  };
  // Each plaintext is 32 bytes long. The first claims 64 bytes of data where only 16 follow block
  // 0, and it is reported as a size error although its padding is wrong as well. In the others the
  // length 5 is fine: one has a stray byte at the end of block 0, and two carry 10 or 0 in the
  // padding where 16 - 5 = 11 is required.
  const Case cases[] = {
      {"length past the data", std::string("\x40\0\0\0", 4) + std::string(28, '\0'),
       Security::kUnsupportedBufferSize},
      {"block 0 not zero",
       length5 + std::string(11, '\0') + "x" + "abcde" + std::string(11, '\x0b'),
       Security::kDecryptFailed},
      {"padding of another length",
       length5 + std::string(12, '\0') + "abcde" + std::string(11, '\x0a'),
       Security::kDecryptFailed},
      {"padding of zero", length5 + std::string(12, '\0') + "abcde" + std::string(11, '\0'),
       Security::kDecryptFailed},
  };
  for (const Case& c : cases) {
    // EncryptRaw works on whole blocks only, so a miscounted case stops here.
    ASSERT_EQ(c.plain.size() % 16, 0u) << c.name;
    EXPECT_EQ(Thrown([&] { Decrypt(seed, EncryptRaw(seed, c.plain)); }).Code(), c.code) << c.name;
  }
  // The same layout with nothing broken decrypts, so the failures above come from the altered
  // fields and not from EncryptRaw.
  const std::string good = length5 + std::string(12, '\0') + "abcde" + std::string(11, '\x0b');
  EXPECT_EQ(Text(Decrypt(seed, EncryptRaw(seed, good))), "abcde");
}

// The library's command, given the derived key and IV, shows the plaintext's layout.
TEST(DataCipher, LayoutSeenThroughTheOpensslCommand) {
  const FileUtils::BinaryData seed = Seed(4);
  std::uint8_t iv[16];
  std::uint8_t key[32];
  GenerateAESKey(kTraits, seed, iv, key);
  test_support::TempDir dir;
  const std::string data = "twenty bytes of data";
  test_support::WriteFileText(dir.File("c.bin"), Text(Encrypt(seed, data)));
  // -nopad keeps the padding in the output, where the comparison below can see it.
  const std::string command = "openssl enc -d -aes-256-cbc -nopad -K " + HexOf(key, 32) + " -iv " +
                              HexOf(iv, 16) + " -in " + ShellQuote(dir.File("c.bin")) + " -out " +
                              ShellQuote(dir.File("p.bin"));
  ASSERT_EQ(Common::CommandRunner::Current().Run(command, {}, nullptr), 0) << command;
  const std::string plain = test_support::ReadFileText(dir.File("p.bin"));
  // 20 bytes of data give the length word 0x14, and 20 + 12 = 32 explains the twelve padding bytes
  // of value 0x0c.
  EXPECT_EQ(plain,
            std::string("\x14\0\0\0", 4) + std::string(12, '\0') + data + std::string(12, '\x0c'));
}

TEST(DataCipher, KeyDependsOnSeedAndIvIsTheKeysSecondHalf) {
  std::uint8_t iv[16];
  std::uint8_t key[32];
  GenerateAESKey(kTraits, Seed(5), iv, key);
  // The IV repeats key bytes 16 to 31, so it is as fixed per seed as the key.
  EXPECT_EQ(HexOf(iv, 16), HexOf(key + 16, 16));
  std::uint8_t otherIv[16];
  std::uint8_t otherKey[32];
  GenerateAESKey(kTraits, Seed(6), otherIv, otherKey);
  EXPECT_NE(HexOf(key, 32), HexOf(otherKey, 32));
  // Overwrites the key of seed 6. Encrypt and Decrypt are each given only the seed, so a second
  // derivation has to produce the same key.
  GenerateAESKey(kTraits, Seed(5), otherIv, otherKey);
  EXPECT_EQ(HexOf(key, 32), HexOf(otherKey, 32));
}

}  // namespace
