// The integrity test of a package bundle in script form: a 4096-byte shell header, the
// installer part, then the data part (the package archive) whose MD5 the header gives.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "core/crypto/md5.h"
#include "run/errors/installer_error.h"
#include "run/util/data_file.h"

namespace {

constexpr std::size_t kHeaderSize = 4096;
constexpr std::size_t kDigestChunk = 131072;
constexpr char kDigestKey[] = "INSTALLER_DATA_MD5=";
constexpr std::size_t kDigestLength = 32;

[[noreturn]] void RaiseInvalidContent(const std::string& path) {
  RaiseFatalError("File %s has invalid content.", path.c_str());
}

// The header up to its first NUL, at most 4095 bytes.
std::string ReadHeader(ri_file& file, const std::string& path) {
  std::vector<char> block(kHeaderSize);
  std::uint64_t got = 0;
  while (got < kHeaderSize) {
    std::uint64_t done = 0;
    file.Read(block.data() + got, kHeaderSize - got, done);
    if (file.Failed() || done == 0) break;
    got += done;
  }
  // The loop above gathers short reads until all 4096 bytes are in, so a file that ends before
  // that raises here.
  if (file.Failed() || got < kHeaderSize) RaiseFatalError("Read %s error.", path.c_str());
  block[kHeaderSize - 1] = '\0';
  return std::string(block.data());
}

std::string ExpectedDigest(const std::string& header, const std::string& path) {
  const std::size_t key = header.find(kDigestKey);
  if (key == std::string::npos) RaiseInvalidContent(path);
  // The array's size counts its terminating NUL, hence the minus one: a key found at 100 puts the
  // quote at 119 and the digest at 120 to 151.
  const std::size_t quote = key + sizeof kDigestKey - 1;
  // The bound on the quote comes first because the subtraction is unsigned and would wrap if the
  // header ended at the key.
  if (quote >= header.size() || header[quote] != '"' || header.size() - quote - 1 < kDigestLength) {
    RaiseInvalidContent(path);
  }
  return header.substr(quote + 1, kDigestLength);
}

std::string ComputeDigest(ri_file& file, std::int64_t dataSize, const std::string& path) {
  Md5Context context;
  Md5Init(context);
  std::vector<char> chunk(kDigestChunk);
  std::uint64_t left = static_cast<std::uint64_t>(dataSize);
  for (;;) {
    // The last request is cut to what is left, so bytes after the data part stay out of the
    // digest.
    const std::uint64_t want = std::min<std::uint64_t>(kDigestChunk, left);
    std::uint64_t done = 0;
    if (want > 0) file.Read(chunk.data(), want, done);
    if (file.Failed()) RaiseFatalError("%s MD5 calculation error.", path.c_str());
    Md5Update(context, chunk.data(), done);
    left -= done;
    // A block below 131072 bytes ends the loop: 300000 bytes are read as 131072, 131072 and 37856.
    // A size of exactly 262144 takes a third pass that reads nothing and adds nothing.
    if (done < kDigestChunk) break;
  }
  std::uint8_t digest[16];
  Md5Final(context, digest);
  // Lower case matters, as the result is compared with the header's digest as plain text.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text;
}

}  // namespace

std::int64_t ReadInstallerSizeField(const std::string& header, const std::string& path,
                                    InstallerSizeField field) {
  const char* key = field == InstallerSizeField::kInstallerSize ? "let INSTALLER_SIZE="
                                                                : "let INSTALLER_DATA_SIZE=";
  const std::size_t at = header.find(key);
  if (at == std::string::npos) RaiseInvalidContent(path);
  // Parsing stops at the first character that is not a digit. Text without a number gives 0, which
  // the check below refuses.
  const long long value = std::strtoll(header.c_str() + at + std::strlen(key), nullptr, 10);
  // A negative size would move the data part in front of the installer part.
  if (value <= 0) RaiseInvalidContent(path);
  return value;
}

// The header is parsed completely before any data is hashed, so a missing field raises without the
// long read. A path is remembered only after its digest matched.
void CheckInstallerDataFile(ri_file& file, const std::string& path) {
  static std::set<std::string> verified;
  if (verified.count(path) != 0) return;
  const std::string header = ReadHeader(file, path);
  if (header.rfind("#!/bin/bash", 0) != 0) {
    // Reading the header moved the position, and the caller goes on to open this same file as a
    // zip archive.
    file.Seek(0);
    return;
  }
  const std::int64_t installerSize =
      ReadInstallerSizeField(header, path, InstallerSizeField::kInstallerSize);
  const std::int64_t dataSize =
      ReadInstallerSizeField(header, path, InstallerSizeField::kInstallerDataSize);
  const std::string expected = ExpectedDigest(header, path);
  // An installer size of 10000 puts the data part at 14096. The sum is unsigned, so even the
  // largest parsed size cannot wrap it.
  file.Seek(kHeaderSize + static_cast<std::uint64_t>(installerSize));
  if (file.Failed()) RaiseFatalError("%s MD5 calculation error.", path.c_str());
  const std::string computed = ComputeDigest(file, dataSize, path);
  if (computed != expected) {
    RaiseFatalError("File %s has invalid content. MD5 is %s but must be %s.", path.c_str(),
                    computed.c_str(), expected.c_str());
  }
  verified.insert(path);
  file.Seek(0);
}
