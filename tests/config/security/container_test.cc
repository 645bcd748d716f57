/*
 * Checks the binary container that wraps session metadata and session data, and the Blowfish
 * scrambling laid over the metadata. Tests build a container from hand-made header words or take
 * one from the production makers, damage it in one place and compare the error code thrown.
 * Parsing splits a container into part A, a Base64 descriptor, and part B, the payload; later
 * steps decode the descriptor's JSON and compare its MD5 with the payload. Making session metadata
 * draws random bytes, so the test that does so initialises the security subsystem first.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/security/base64_narrow.h"
#include "config/security/blowfish_scramble.h"
#include "config/security/scrambler_meta_impl.h"
#include "config/security/security_errors.h"
#include "security_test_util.h"

namespace {

using SecurityTest::Bytes;
using SecurityTest::Narrow;
using SecurityTest::Text;
using SecurityTest::Thrown;

// Writes the low byte first whatever the host's byte order: 20 becomes 14 00 00 00 in hex.
std::string U32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// The words stand in file order: magic, header size, length of part A, length of part B, method.
// Nothing is checked here, so a test can state lengths that disagree with the bytes it appends.
std::string Header(std::uint32_t headerSize, std::uint32_t lengthA, std::uint32_t lengthB,
                   std::uint32_t method, std::uint32_t magic = kContainerMagic) {
  return U32(magic) + U32(headerSize) + U32(lengthA) + U32(lengthB) + U32(method);
}

std::string Base64(const std::string& text) {
  return EncodeBase64Narrow(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Parses from a buffer of exactly the container's size, so that a read past it is caught.
ParsedContainer Parse(std::uint32_t method, const std::string& container) {
  // The copy is gone once Parse returns, so a test that reads the parts afterwards relies on them
  // owning their bytes.
  std::vector<std::uint8_t> exact(container.begin(), container.end());
  return ParseEncryptedData(method, exact.data(), exact.size());
}

std::string DataContainer(const std::string& payload) {
  return Text(MakeDataContainer(Bytes(payload)));
}

// The digest is printed like a GUID, with the first three groups byte-swapped: MD5 of abc starts
// 90 01 50 98 3C D2 4F B0, which gives 98500190-D23C-B04F, and the last eight bytes keep their
// order. With the JSON around its 36 characters the descriptor is 46 bytes, hence 64 in Base64.
TEST(Container, Md5TextsAndTheDataDescriptor) {
  EXPECT_EQ(Md5Text(reinterpret_cast<const std::uint8_t*>("abc"), 3),
            "98500190-D23C-B04F-D696-3F7D28E17F72");
  EXPECT_EQ(Md5Text(nullptr, 0), "D98C1DD4-008F-04B2-E980-0998ECF8427E");
  const FileUtils::BinaryData a = MakeMd5Descriptor({});
  EXPECT_EQ(a.size, 64u);
  EXPECT_EQ(DecodeBase64Text(a), "{\"MD5\":\"D98C1DD4-008F-04B2-E980-0998ECF8427E\"}");

  const std::string container = DataContainer("payload");
  EXPECT_EQ(container.size(), 20u + 64u + 7u);
  EXPECT_EQ(container.substr(0, 20), Header(20, 64, 7, kMethodSessionData));
  EXPECT_EQ(Text(OpenDataContainer(reinterpret_cast<const std::uint8_t*>(container.data()),
                                   container.size())),
            "payload");
}

// The method asked of the parser can differ from the one written in the header; that mismatch is a
// case of its own.
struct DamagedCase {
  const char* name;
  std::string bytes;
  std::uint32_t expectedMethod;
  std::uint32_t code;
};

class DamagedContainer : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedContainer, IsRefusedWithoutReadingPastIt) {
  const DamagedCase& c = GetParam();
  EXPECT_EQ(Thrown([&] { Parse(c.expectedMethod, c.bytes); }).Code(), c.code);
}

// A header of 20 and two parts of 4 make 28 bytes. PartsPastTheEnd claims 20 + 4 + 5 = 29. In
// HeaderSizeOverflows, 0xFFFFFFFF + 4 + 4 wraps to 7 in 32 bits, which would seem to fit, so a
// plain 32-bit sum is not enough. HeaderOnly is refused although both its lengths are zero.
const DamagedCase kDamaged[] = {
    {"ThreeBytes", "\xEF\xCD\xAB", 3, Security::kInternalError},
    {"HeaderOnly", Header(20, 0, 0, 3), 3, Security::kMetaNotLinked},
    {"OtherMagic", Header(20, 4, 4, 3, 0xFFABCDEE) + "AAAAbbbb", 3, Security::kMetaNotLinked},
    {"HeaderSize19", Header(19, 4, 4, 3) + "AAAAbbbb", 3, Security::kMetaMalformed},
    {"PartsPastTheEnd", Header(20, 4, 5, 3) + "AAAAbbbb", 3, Security::kMetaMalformed},
    {"LengthsOverflow32Bits", Header(20, 0xFFFFFFF0u, 0x20, 3) + "AAAAbbbb", 3,
     Security::kMetaMalformed},
    {"HeaderSizeOverflows", Header(0xFFFFFFFFu, 4, 4, 3) + "AAAAbbbb", 3, Security::kMetaMalformed},
    {"DataWhereMetadataIsExpected", Header(20, 4, 4, 3) + "AAAAbbbb", 0,
     Security::kUnexpectedMethod},
    {"MetadataWhereDataIsExpected", Header(20, 4, 4, 0) + "AAAAbbbb", 3,
     Security::kUnexpectedMethod},
};
INSTANTIATE_TEST_SUITE_P(Table, DamagedContainer, testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Container, MethodErrorNamesBothMethods) {
  const Common::Error error = Thrown([] { Parse(0, Header(20, 4, 4, 3) + "AAAAbbbb"); });
  EXPECT_EQ(Narrow(error.Message()),
            "Unexpected crypt method is linked with given encrypted data, linked method: '3', "
            "expected method: '0'.");
}

// Part A starts where the header's own size says, here at offset 24, so the four x bytes are
// skipped. The header accounts for 24 + 4 + 3 = 31 of the 35 bytes and the tail is ignored.
TEST(Container, LargerHeaderAndTrailingBytesAreAccepted) {
  const ParsedContainer parsed = Parse(3, Header(24, 4, 3, 3) + "xxxx" + "AAAA" + "bbb" + "tail");
  EXPECT_EQ(Text(parsed.partA), "AAAA");
  EXPECT_EQ(Text(parsed.partB), "bbb");
}

// A data container with part A replaced.
ParsedContainer WithPartA(const std::string& partA, const std::string& payload = "payload") {
  return {Bytes(partA), Bytes(payload)};
}

// The breaks come after characters 0, 5, 10 and so on, so they also fall inside Base64 groups of
// four. Dropping one of the two closing equals signs leaves 63 characters, which must fail.
TEST(Container, DescriptorBlanksAreSkippedButPaddingIsRequired) {
  const std::string a = Text(MakeMd5Descriptor(Bytes("payload")));
  ASSERT_EQ(a.substr(a.size() - 2), "==");
  std::string spaced;
  for (std::size_t i = 0; i < a.size(); ++i) spaced += a.substr(i, 1) + (i % 5 == 0 ? "\r\n" : "");
  VerifySessionalData(WithPartA(" " + spaced + "\t"));
  EXPECT_EQ(Thrown([&] { VerifySessionalData(WithPartA(a.substr(0, a.size() - 1))); }).Code(),
            Security::kMetaMalformed);
}

TEST(Container, BadDescriptorsAreMalformed) {
  // This is the payload's true digest, so the array case below fails for its shape and not for a
  // wrong value.
  const std::string md5 = Md5Text(reinterpret_cast<const std::uint8_t*>("payload"), 7);
  // The brackets balance, so the depth is the unusual part: 5000 levels must end in the ordinary
  // error, not in an exhausted stack.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  struct Case {
    const char* name;
    std::string partA;
  };
  const Case cases[] = {
      {"not Base64", "{not base64}"},
      {"not JSON", Base64("MD5")},
      {"not an object", Base64("[\"" + md5 + "\"]")},
      {"no MD5", Base64("{\"Key\":\"MOK\"}")},
      {"MD5 not a GUID", Base64("{\"MD5\":\"98500190D23CB04FD6963F7D28E17F72\"}")},
      {"MD5 of other bytes", Base64("{\"MD5\":\"98500190-D23C-B04F-D696-3F7D28E17F72\"}")},
      {"MD5 all zero", Base64("{\"MD5\":\"00000000-0000-0000-0000-000000000000\"}")},
      {"nested beyond the reader", Base64(deep)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Thrown([&] { VerifySessionalData(WithPartA(c.partA)); }).Code(),
              Security::kMetaMalformed)
        << c.name;
  }
  // The payload changed under its descriptor.
  std::string container = DataContainer("payload");
  // Turns the final d into e. Header, lengths and descriptor stay valid, so only the digest
  // comparison can notice.
  container.back() ^= 1;
  EXPECT_EQ(Thrown([&] {
              OpenDataContainer(reinterpret_cast<const std::uint8_t*>(container.data()),
                                container.size());
            }).Code(),
            Security::kMetaMalformed);
}

// LoadSessionKey does not judge the MD5: x is no digest, yet the key is returned. Matching the
// payload is a separate step.
TEST(Container, SessionKeyMustBePresentAndNotEmpty) {
  EXPECT_EQ(LoadSessionKey(WithPartA(Base64("{\"MD5\":\"x\",\"Key\":\"MOK\"}"))), u"MOK");
  for (const char* descriptor : {"{\"MD5\":\"x\"}", "{\"MD5\":\"x\",\"Key\":\"\"}"}) {
    EXPECT_EQ(Thrown([&] { LoadSessionKey(WithPartA(Base64(descriptor))); }).Code(),
              Security::kMetaMalformed)
        << descriptor;
  }
}

TEST(Container, SessionMetaOfMok) {
  SecurityTest::EnsureInitialized();
  const FileUtils::BinaryData file = MakeSessionMeta("MOK");
  // 20 bytes of header, 80 of descriptor and 128 random bytes. The descriptor's JSON has 58
  // characters, which Base64 turns into 80.
  ASSERT_EQ(file.size, 228u);
  // The whole file is scrambled, header included, so it has to be decrypted before it can be
  // parsed.
  const FileUtils::BinaryData plain =
      BlowfishScramble(file.Data(), file.size, ScrambleDirection::kDecrypt);
  EXPECT_EQ(Text(plain).substr(0, 20), Header(20, 80, 128, kMethodSessionMeta));
  const ParsedContainer parsed = ParseEncryptedData(0, plain.Data(), plain.size);
  EXPECT_EQ(DecodeBase64Text(parsed.partA),
            "{\"MD5\":\"" + Md5Text(parsed.partB.Data(), 128) + "\",\"Key\":\"MOK\"}");

  const SessionMeta meta = LoadSessionMeta(file.Data(), file.size);
  EXPECT_EQ(meta.name, u"MOK");
  // The session keeps the random bytes scrambled.
  const FileUtils::BinaryData seed =
      BlowfishScramble(meta.seed.Data(), meta.seed.size, ScrambleDirection::kDecrypt);
  EXPECT_EQ(Text(seed), Text(parsed.partB));
  EXPECT_NE(Text(MakeSessionMeta("MOK")), Text(file)) << "new random bytes each time";
}

// A quote, a backslash or a newline would need escaping in the JSON descriptor, and a slash would
// change the path of the set's files. Two dots are accepted because a suffix always follows them
// in a file name.
TEST(Container, SetNamesThatCannotBeWrittenAreRefused) {
  for (const char* name : {"", "a\"b", "a\\b", "a/b", "a\nb", "a\x7f", "\x01"}) {
    EXPECT_FALSE(IsValidSetName(name)) << name;
    EXPECT_EQ(Thrown([&] { MakeSessionMeta(name); }).Code(), Security::kInvalidArgument) << name;
  }
  for (const char* name : {"MOK", "MOK.2", "..", "key \xC3\xA4"}) EXPECT_TRUE(IsValidSetName(name));
}

// Blowfish works on 8-byte blocks, so the sizes cover less than a block, exactly one, one byte
// more and many. Equal lengths mean no padding is added.
TEST(Blowfish, ScrambleKeepsTheLengthAndUndoesItself) {
  EXPECT_EQ(BlowfishScramble(nullptr, 0, ScrambleDirection::kEncrypt).size, 0u);
  for (std::size_t size : {std::size_t{1}, std::size_t{8}, std::size_t{9}, std::size_t{4096}}) {
    const std::string bytes = SecurityTest::Pattern(size, 3);
    const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const FileUtils::BinaryData scrambled = BlowfishScramble(in, size, ScrambleDirection::kEncrypt);
    ASSERT_EQ(scrambled.size, size);
    EXPECT_NE(Text(scrambled), bytes);
    EXPECT_EQ(Text(BlowfishScramble(scrambled.Data(), size, ScrambleDirection::kDecrypt)), bytes);
  }
}

// The library's own Blowfish CFB (from its legacy provider) under the 17-byte key and the
// key's first 8 bytes as IV gives the same bytes.
TEST(Blowfish, MatchesTheLibrarysCipherUnderTheSeventeenByteKey) {
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  // Loading a provider explicitly stops OpenSSL from loading the default one by itself, so it is
  // loaded here as well.
  OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
  EVP_CIPHER* cipher = legacy != nullptr ? EVP_CIPHER_fetch(nullptr, "BF-CFB", nullptr) : nullptr;
  if (cipher == nullptr) {
    if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
    if (base != nullptr) OSSL_PROVIDER_unload(base);
    GTEST_SKIP() << "the legacy provider is not installed";
  }
  // Sixteen characters plus the terminating zero make the 17 bytes; the zero is part of the key.
  const unsigned char key[] = "3E1B7A52d0f9A6c1";
  const std::string bytes = SecurityTest::Pattern(100, 9);
  std::vector<unsigned char> out(bytes.size());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int written = 0;
  ASSERT_EQ(EVP_EncryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr), 1);
  // The length can be set only once the cipher is chosen and must be set before the key is read,
  // hence two init calls. The second passes the key as IV too, of which 8 bytes are used.
  ASSERT_EQ(EVP_CIPHER_CTX_set_key_length(ctx, 17), 1);
  ASSERT_EQ(EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, key), 1);
  // CFB needs no padding, so a single update yields all 100 bytes and no final call follows.
  ASSERT_EQ(EVP_EncryptUpdate(ctx, out.data(), &written,
                              reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<int>(bytes.size())),
            1);
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  OSSL_PROVIDER_unload(legacy);
  OSSL_PROVIDER_unload(base);
  const FileUtils::BinaryData ours =
      BlowfishScramble(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                       ScrambleDirection::kEncrypt);
  EXPECT_EQ(Text(ours), std::string(out.begin(), out.end()));
}

}  // namespace
