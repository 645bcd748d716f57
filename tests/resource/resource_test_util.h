// Helpers of the resource-layer tests: text conversions for messages and reading a
// member file whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/text/utf.h"
#include "files/iface/file.h"
#include "resource/resource_files.h"

// Brings what the resource layer returns into std::string, so that tests can compare and print it.
// Absence becomes a plain value: null text turns empty, a member without data reads "<null>".
inline std::string ToUtf8(const char16_t* text) {
  std::string out;
  if (text != nullptr) Utf16ToUtf8(out, text, kNoLimit);
  return out;
}

inline std::string ReadWhole(i_file& file) {
  std::string data;
  char buffer[4096];
  for (;;) {
    std::uint64_t done = 0;
    file.Read(buffer, sizeof buffer, done);
    data.append(buffer, done);
    // A short read counts as the end; only file.Failed() tells a broken read from a whole one.
    if (done < sizeof buffer || file.Failed()) return data;
  }
}

inline std::string ReadMember(const char* name) {
  std::uint32_t size = 0;
  raw_data data = ReadResourceFile(name, size);
  return data ? std::string(reinterpret_cast<const char*>(data.get()), size)
              : std::string("<null>");
}
