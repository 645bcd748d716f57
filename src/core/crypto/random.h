// Random bytes from the kernel's random devices: "/dev/urandom" for ordinary
// requests, "/dev/random" for strict ones. An ordinary request always succeeds:
// when the device cannot be used (reported as a failed check) the C library's
// rand() fills in, which is predictable, so nothing secret may rely on it.
//
//   std::uint8_t salt[8];
//   if (!ReadRandomBytes(salt, sizeof salt, true)) ...;  // strict: no fallback
#pragma once

#include <cstddef>
#include <mutex>

bool ReadRandomBytes(void* buffer, std::size_t size, bool strict);

namespace RandomDetail {

// One lazily opened random device; an open is attempted once, never retried.
// The two process-wide devices live until the end and are closed at exit; a
// request after that finds no descriptor and is served like a failed open.
class RandomDevice {
 public:
  explicit RandomDevice(const char* path) : path_(path) {}
  ~RandomDevice() { Close(); }
  RandomDevice(const RandomDevice&) = delete;
  RandomDevice& operator=(const RandomDevice&) = delete;

  int Descriptor();  // -1 when the open failed or after Close
  void Close();

 private:
  const char* path_;
  int fd_ = -1;
  std::once_flag opened_;
};

// The steps of ReadRandomBytes after the device was chosen.
bool ReadRandomBytesFrom(RandomDevice& device, void* buffer, std::size_t size, bool strict);

}  // namespace RandomDetail
