// The system's own UTF-8 codec of Processor::ConverterUTF8.
#include "core/diag/safe_assert.h"
#include "core/processor/converter.h"

namespace Processor {
namespace {

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Decodes the sequence at in[at]; answers the code point and advances `at`.
// A byte that does not start a complete, well-formed sequence of at most
// U+10FFFF (continuation bytes included) stands for itself.
char32_t DecodeOne(const std::uint8_t* in, std::uint64_t count, std::uint64_t& at) {
  const std::uint8_t lead = in[at];
  // ASCII and stray continuation bytes lie below 0xC0, and a lead above 0xF4 could only start a
  // value beyond U+10FFFF.
  if (lead < 0xC0 || lead > 0xF4) {
    ++at;
    return lead;
  }
  const unsigned extra = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three extra bytes.
  // E2 82 AC starts with 2, grows to 0x82 and ends as U+20AC.
  char32_t value = lead & (0x7F >> (extra + 1));
  // The caller keeps `at` below `count`, so this cannot wrap; a sequence cut off by the end of the
  // input falls through to the single byte.
  if (count - at - 1 >= extra) {
    unsigned i = 1;
    for (; i <= extra && IsContinuation(in[at + i]); ++i)
      value = (value << 6) | (in[at + i] & 0x3F);
    // F4 90 80 80 has the right shape but gives 0x110000, so it is refused here.
    if (i > extra && value <= 0x10FFFF) {
      at += extra + 1;
      return value;
    }
  }
  // Only the lead is consumed, so the bytes after it are decoded afresh: E2 41 gives U+00E2, then
  // U+0041.
  ++at;
  return lead;
}

// Calls `put(unit)` for each UTF-16 unit of the input while `room(units)` allows.
template <class Room, class Put>
void Decode(const char* bytes, std::uint64_t count, Room room, Put put) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes);
  std::uint64_t at = 0;
  while (at < count) {
    std::uint64_t next = at;
    const char32_t value = DecodeOne(in, count, next);
    if (value < 0x10000) {
      if (!room(1)) return;
      put(static_cast<char16_t>(value));
    } else {
      // Asks for both units before writing either, so a full buffer never ends in half a pair.
      if (!room(2)) return;
      // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D; the low ten bits, 0x200, give
      // DE00. Subtracting 0x10000 does not touch those low bits, so the second line skips it.
      put(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    }
    at = next;
  }
}

}  // namespace

std::uint32_t ConverterUTF8::MaxByteCount(std::uint64_t units) {
  // The encoder writes at most three bytes a unit; four matches the ratio FromUnicode checks.
  return static_cast<std::uint32_t>(4 * units);
}

std::uint32_t ConverterUTF8::MaxByteCount(const String& text) {
  return MaxByteCount(static_cast<std::uint64_t>(text.length()));
}

std::uint32_t ConverterUTF8::ToUnicode(char16_t* buffer, std::uint64_t capacity, const char* bytes,
                                       std::uint64_t count) {
  // `written` never passes `capacity`, so the subtraction below cannot wrap. No terminating zero
  // is added.
  std::uint64_t written = 0;
  Decode(
      bytes, count, [&](std::uint64_t units) { return capacity - written >= units; },
      [&](char16_t unit) { buffer[written++] = unit; });
  return static_cast<std::uint32_t>(written);
}

std::uint32_t ConverterUTF8::ToUnicode(String& out, const char* bytes, std::uint64_t count) {
  Decode(
      bytes, count, [](std::uint64_t) { return true; }, [&](char16_t unit) { out.append(unit); });
  return static_cast<std::uint32_t>(out.length());
}

std::uint32_t ConverterUTF8::FromUnicode(char* buffer, std::uint64_t capacity,
                                         const char16_t* units, std::uint64_t count) {
  // Whole-number division: 10 units need a capacity of 40, as 39 / 10 is 3. The loop below keeps
  // its own bound as well.
  if (count != 0 && capacity / count < 4) {
    SafeAssertFailed("buffer_in_size==0 || buf_out_size/buffer_in_size >=4",
                     "processor/convert/conv_utf8", 97);
  }
  std::uint64_t written = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const char16_t unit = units[i];
    const std::uint64_t size = unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    // Tested for the whole unit, so its bytes are written together or not at all.
    if (capacity - written < size) break;  // nothing is written past the capacity
    if (size == 1) {
      buffer[written++] = static_cast<char>(unit);
    } else if (size == 2) {
      buffer[written++] = static_cast<char>(0xC0 | (unit >> 6));
      buffer[written++] = static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      buffer[written++] = static_cast<char>(0xE0 | (unit >> 12));
      buffer[written++] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      buffer[written++] = static_cast<char>(0x80 | (unit & 0x3F));
    }
    if (written >= capacity) break;
  }
  return static_cast<std::uint32_t>(written);
}

std::uint32_t ConverterUTF8::FromUnicode(char* buffer, std::uint64_t capacity, const String& text) {
  const char16_t* units = text.getBuffer();  // null when bogus or open for writing
  // A null buffer goes in with count 0, which skips both the ratio check and the loop and answers
  // 0.
  return FromUnicode(buffer, capacity, units, units != nullptr ? text.length() : 0);
}

bool ConverterUTF8::SetErrorMode(std::int32_t) { return false; }

}  // namespace Processor
