/*
 * Builds, parses and verifies the containers that hold a session's metadata and its encrypted
 * data. Part A is a Base64 JSON descriptor with the MD5 of part B, which ties the two together.
 * Writing goes from payload to descriptor to BuildCryptContainer; reading goes through
 * ParseEncryptedData, then VerifySessionalData, and only then is the payload handed on. Metadata
 * containers are additionally Blowfish-scrambled as a whole, so they are unscrambled before
 * parsing, while data containers are parsed as they are.
 */
#include <json/json.h>

#include <cstring>
#include <exception>

#include "config/security/base64_narrow.h"
#include "config/security/blowfish_scramble.h"
#include "config/security/scrambler_meta_impl.h"
#include "config/security/security_core_impl.h"
#include "config/security/security_errors.h"
#include "config/security/wiped_data_impl.h"
#include "core/crypto/guid.h"
#include "core/crypto/md5.h"
#include "core/text/utf.h"

namespace {

constexpr const char* kSource = "enterprise/common/security/core/impl/scrambler_meta";

// Assembles the value byte by byte, so the result depends neither on the host's byte order nor on
// the alignment of p. The caller must make sure that four bytes are readable.
std::uint32_t LoadU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

void StoreU32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Containers carry seeds and ciphertext: every copy is wiped when it goes.
FileUtils::BinaryData CopyBytes(const std::uint8_t* bytes, std::uint64_t size) {
  FileUtils::BinaryData copy = Security::AllocateWiped(size);
  if (size != 0) std::memcpy(copy.bytes.get(), bytes, size);
  return copy;
}

FileUtils::BinaryData TextBytes(const std::string& text) {
  return CopyBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

[[noreturn]] void ThrowMalformed(const Common::ErrorSite& site) {
  throw Security::MakeError(Security::kMetaMalformed, MSG_SECURITY_META_MALFORMED, site);
}

// The descriptor of part A as a JSON object. The reader's own exceptions (a nesting
// deeper than it follows, for one) are a malformed descriptor like any other.
Json::Value ParseDescriptor(const ParsedContainer& container, const char* function) {
  // Text that is not Base64 comes back empty, fails to parse and so ends as a malformed descriptor
  // too.
  const std::string text = DecodeBase64Text(container.partA);
  Json::Value root;
  bool parsed = false;
  try {
    Json::Reader reader;
    parsed = reader.parse(text, root, false);
  } catch (const std::exception&) {
    parsed = false;
  }
  // The object check matters because isMember, used by MemberText, is meant for objects, while an
  // array can also parse successfully.
  if (!parsed || !root.isObject()) ThrowMalformed(MV_SITE(function));
  return root;
}

// The member as text when it is present and convertible to text.
bool MemberText(const Json::Value& root, const char* name, std::string& text) {
  if (!root.isMember(name)) return false;
  const Json::Value& member = root[name];
  // JsonCpp also converts numbers, booleans and null to text: 5 reads as "5" and null as an empty
  // string. Arrays and objects are refused here, before asString could throw on them.
  if (!member.isConvertibleTo(Json::stringValue)) return false;
  text = member.asString();
  return true;
}

// Reads the first three fields little-endian and copies the last eight bytes in order. A digest
// starting 90 01 50 98 3C D2 4F B0 gives 98500190-D23C-B04F, so the text is not the plain hex of
// the digest.
Common::Guid DigestAsGuid(const std::uint8_t (&d)[16]) {
  Common::Guid guid;
  guid.Data1 = LoadU32(d);
  guid.Data2 = static_cast<std::uint16_t>(d[4] | d[5] << 8);
  guid.Data3 = static_cast<std::uint16_t>(d[6] | d[7] << 8);
  std::memcpy(guid.Data4, d + 8, 8);
  return guid;
}

void Md5Of(const std::uint8_t* bytes, std::uint64_t size, std::uint8_t (&digest)[16]) {
  Md5Context context;
  Md5Init(context);
  if (size != 0) Md5Update(context, bytes, size);
  Md5Final(context, digest);
}

}  // namespace

// Lays out header, part A and part B without gaps. The lengths are stored as 32-bit words, so each
// part must be smaller than 4 GiB.
FileUtils::BinaryData BuildCryptContainer(std::uint32_t method, const FileUtils::BinaryData& a,
                                          const FileUtils::BinaryData& b) {
  FileUtils::BinaryData container = Security::AllocateWiped(kContainerHeaderSize + a.size + b.size);
  std::uint8_t* out = container.bytes.get();
  StoreU32(out, kContainerMagic);
  StoreU32(out + 4, kContainerHeaderSize);
  StoreU32(out + 8, static_cast<std::uint32_t>(a.size));
  StoreU32(out + 12, static_cast<std::uint32_t>(b.size));
  StoreU32(out + 16, method);
  if (a.size != 0) std::memcpy(out + kContainerHeaderSize, a.Data(), a.size);
  if (b.size != 0) std::memcpy(out + kContainerHeaderSize + a.size, b.Data(), b.size);
  return container;
}

ParsedContainer ParseEncryptedData(std::uint32_t expectedMethod, const std::uint8_t* bytes,
                                   std::uint64_t length) {
  // The magic is read next and needs four bytes.
  if (length < 4) throw Common::Error(Security::kInternalError, MV_SITE("ParseEncryptedData"));
  // Passing the length test also guarantees that the four remaining header words can be read. A
  // bare header of exactly 20 bytes is refused even when its magic is right.
  if (LoadU32(bytes) != kContainerMagic || length <= kContainerHeaderSize) {
    throw Security::MakeError(Security::kMetaNotLinked, MSG_SECURITY_META_NOT_LINKED,
                              MV_SITE("ParseEncryptedData"));
  }
  const std::uint64_t headerSize = LoadU32(bytes + 4);
  const std::uint64_t lengthA = LoadU32(bytes + 8);
  const std::uint64_t lengthB = LoadU32(bytes + 12);
  const std::uint32_t method = LoadU32(bytes + 16);
  // A larger header is accepted: part A is found through headerSize, so additional header bytes
  // are skipped.
  if (headerSize < kContainerHeaderSize) ThrowMalformed(MV_SITE("ParseEncryptedData"));
  // In 64 bits the sum of three 32-bit words cannot overflow.
  if (headerSize + lengthA + lengthB > length) ThrowMalformed(MV_SITE("VerifyCryptHeader"));
  // Keeps a metadata container from being taken for a data container and the reverse.
  if (method != expectedMethod) {
    throw Security::MakeError(Security::kUnexpectedMethod, MSG_SECURITY_UNEXPECTED_METHOD,
                              {Security::Decimal(method), Security::Decimal(expectedMethod)},
                              MV_SITE("VerifyCryptHeader"));
  }
  // Both parts are copies, so the caller may release bytes afterwards.
  return {CopyBytes(bytes + headerSize, lengthA), CopyBytes(bytes + headerSize + lengthA, lengthB)};
}

void VerifySessionalData(const ParsedContainer& container) {
  const Json::Value root = ParseDescriptor(container, "VerifySessionalData");
  std::string text;
  Common::Guid expected;
  // The all-zero GUID is refused even though it parses, so it can't stand for a real digest.
  if (!MemberText(root, "MD5", text) || !Common::Guid::IsValidText(text.c_str()) ||
      !Common::Guid::Parse(expected, text.c_str()) || expected == Common::Guid{}) {
    ThrowMalformed(MV_SITE("VerifySessionalData"));
  }
  std::uint8_t digest[16];
  Md5Of(container.partB.Data(), container.partB.size, digest);
  // Compares GUID values and not their texts, so the spelling of the stored text doesn't matter as
  // long as Parse accepts it.
  if (!(DigestAsGuid(digest) == expected)) ThrowMalformed(MV_SITE("VerifySessionalData"));
}

Common::String LoadSessionKey(const ParsedContainer& container) {
  const Json::Value root = ParseDescriptor(container, "LoadSessionKey");
  std::string text;
  Common::String name;
  // A missing member, or one that can't become text, leaves name empty; null converts to empty
  // text. The one check below covers all these cases.
  if (MemberText(root, "Key", text)) Utf8ToUtf16(name, text.data(), text.size());
  if (name.empty()) ThrowMalformed(MV_SITE("LoadSessionKey"));
  return name;
}

std::string Md5Text(const std::uint8_t* bytes, std::uint64_t size) {
  std::uint8_t digest[16];
  Md5Of(bytes, size, digest);
  return Common::Guid::ToString(DigestAsGuid(digest));
}

FileUtils::BinaryData MakeMd5Descriptor(const FileUtils::BinaryData& b) {
  Json::Value root(Json::objectValue);
  root["MD5"] = Md5Text(b.Data(), b.size);
  // FastWriter ends its output with a newline, which the loop below strips so that the encoded
  // descriptor ends at the closing brace.
  std::string text = Json::FastWriter().write(root);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
    text.pop_back();
  }
  return TextBytes(
      EncodeBase64Narrow(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The MD5 is taken over the ciphertext, so a damaged container can be detected without the key.
FileUtils::BinaryData MakeDataContainer(const FileUtils::BinaryData& ciphertext) {
  return BuildCryptContainer(kMethodSessionData, MakeMd5Descriptor(ciphertext), ciphertext);
}

FileUtils::BinaryData OpenDataContainer(const std::uint8_t* bytes, std::uint64_t length) {
  ParsedContainer container = ParseEncryptedData(kMethodSessionData, bytes, length);
  // Throws on a mismatch, so part B is returned only after its MD5 has matched.
  VerifySessionalData(container);
  return container.partB;
}

std::string DecodeBase64Text(const FileUtils::BinaryData& partA) {
  const std::string_view text(reinterpret_cast<const char*>(partA.Data()), partA.size);
  std::optional<std::vector<std::uint8_t>> decoded = DecodeBase64Narrow(text);
  if (!decoded) return std::string();
  return std::string(decoded->begin(), decoded->end());
}

bool IsValidSetName(std::string_view utf8Name) {
  if (utf8Name.empty()) return false;
  for (const char c : utf8Name) {
    // The cast makes UTF-8 bytes from 0x80 up compare as large values. As a signed char they would
    // be negative, fall below 0x20 and make every non-ASCII name invalid.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\' || c == '/') return false;
  }
  return true;
}

FileUtils::BinaryData MakeSessionMeta(const std::string& utf8Name) {
  // Must come before the descriptor is put together below: the name goes between JSON quotes
  // without escaping, and a quote or backslash in it would change the JSON.
  if (!IsValidSetName(utf8Name)) {
    throw Common::Error(Security::kInvalidArgument,
                        GetMessageStringW(MSG_SECURITY_INVALID_ARGUMENT),
                        {Common::ErrorParam::Narrow("name", utf8Name)}, MV_SITE("MakeSessionMeta"));
  }
  FileUtils::BinaryData seed;
  Common::Error error;
  // Reports failure through error and not by throwing, so error has to be checked before seed is
  // used.
  RandBytesNoThrow(kSessionSeedSize, seed, error);
  if (error.Failed()) throw error;
  // For "MOK" the descriptor has 58 characters, which become 80 in Base64; with the 20-byte header
  // and the 128-byte seed the container has 228 bytes.
  const std::string descriptor =
      "{\"MD5\":\"" + Md5Text(seed.Data(), seed.size) + "\",\"Key\":\"" + utf8Name + "\"}";
  const FileUtils::BinaryData a = TextBytes(EncodeBase64Narrow(
      reinterpret_cast<const std::uint8_t*>(descriptor.data()), descriptor.size()));
  const FileUtils::BinaryData container = BuildCryptContainer(kMethodSessionMeta, a, seed);
  return BlowfishScramble(container.Data(), container.size, ScrambleDirection::kEncrypt);
}

SessionMeta LoadSessionMeta(const std::uint8_t* bytes, std::uint64_t length) {
  // Input that was not scrambled this way normally comes out without the magic, and
  // ParseEncryptedData then reports it as kMetaNotLinked.
  const FileUtils::BinaryData plain = BlowfishScramble(bytes, length, ScrambleDirection::kDecrypt);
  const ParsedContainer container =
      ParseEncryptedData(kMethodSessionMeta, plain.Data(), plain.size);
  VerifySessionalData(container);
  SessionMeta meta;
  meta.name = LoadSessionKey(container);
  // Part B is the plain seed at this point. It is scrambled again for keeping, and
  // SessionScramblerTraits::PrepareSeed reverses that at each key derivation.
  meta.seed =
      BlowfishScramble(container.partB.Data(), container.partB.size, ScrambleDirection::kEncrypt);
  return meta;
}
