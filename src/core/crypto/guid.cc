#include "core/crypto/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/diag/safe_assert.h"
#include "core/error/error.h"

namespace Common {
namespace {

constexpr const char* kSource = "core/common/guid";
constexpr std::uint32_t kCreationFailed = 6;

// 16 bytes from the kernel's generator; no fallback to anything predictable.
void ReadGuidBytes(std::uint8_t (&bytes)[16]) {
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error_number = n < 0 ? errno : EIO;
      Error error(kCreationFailed, GetMessageStringW(MSG_CREATION_FAILED), MV_SITE("Generate"));
      AddPosixError(error, error_number);
      throw error;
    }
    got += static_cast<std::size_t>(n);
  }
}

template <typename T>
T LoadLittleEndian(const std::uint8_t* p) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(T{p[i]} << (8 * i));
  return value;
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// 36 characters: hex digits with "-" or " " at 8, 13, 18 and 23.
bool HasBareShape(const char* text) {
  for (int i = 0; i < 36; ++i) {
    const bool separator = i == 8 || i == 13 || i == 18 || i == 23;
    if (separator ? (text[i] != '-' && text[i] != ' ') : !IsHex(text[i])) return false;
  }
  return true;
}

}  // namespace

template <typename ByteOrder>
bool GuidTemplate<ByteOrder>::Generate(GuidTemplate& guid, int kind) {
  if (kind != 0) {
    MV_SAFE_ASSERT_AT("false", kSource);
    return false;
  }
  std::uint8_t bytes[16];
  ReadGuidBytes(bytes);
  guid.Data1 = LoadLittleEndian<std::uint32_t>(bytes);
  guid.Data2 = LoadLittleEndian<std::uint16_t>(bytes + 4);
  guid.Data3 =
      static_cast<std::uint16_t>((LoadLittleEndian<std::uint16_t>(bytes + 6) & 0x0FFF) | 0x4000);
  std::memcpy(guid.Data4, bytes + 8, 8);
  guid.Data4[0] = static_cast<std::uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
  return true;
}

template <typename ByteOrder>
std::string GuidTemplate<ByteOrder>::ToString(const GuidTemplate& guid) {
  char text[40];
  const std::uint8_t* d = guid.Data4;
  std::snprintf(text, sizeof text, "%08X-%04hX-%04hX-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, d[0], d[1], d[2], d[3],
                d[4], d[5], d[6], d[7]);
  return text;
}

template <typename ByteOrder>
bool GuidTemplate<ByteOrder>::Parse(GuidTemplate& guid, const char* text) {
  if (text == nullptr) {
    MV_SAFE_ASSERT_AT("t", kSource);
    return false;
  }
  unsigned data1 = 0;
  unsigned short data2 = 0, data3 = 0;
  unsigned d[8] = {};
  const int fields = std::sscanf(text, "%8X-%4hX-%4hX-%2X%2X-%2X%2X%2X%2X%2X%2X", &data1, &data2,
                                 &data3, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7]);
  if (fields != 11) return false;
  guid.Data1 = data1;
  guid.Data2 = data2;
  guid.Data3 = data3;
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<std::uint8_t>(d[i]);
  return true;
}

template <typename ByteOrder>
bool GuidTemplate<ByteOrder>::IsValidText(const char* text) {
  if (text == nullptr) return false;
  const std::size_t length = std::strlen(text);
  if (length == 36) return HasBareShape(text);
  return length == 38 && text[0] == '{' && text[37] == '}' && HasBareShape(text + 1);
}

template struct GuidTemplate<LittleEndian>;
static_assert(sizeof(Guid) == 16);

}  // namespace Common
