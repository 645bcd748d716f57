#include "core/crypto/random.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "core/diag/safe_assert.h"
#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"

namespace RandomDetail {
namespace {

constexpr const char* kSource = "core/common/random";

std::once_flag g_seeded;

// Reads exactly size bytes; false on a read error or an unexpected end.
bool ReadFully(int fd, unsigned char* out, std::size_t size) {
  while (size > 0) {
    const ssize_t n = read(fd, out, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void FillFromRand(unsigned char* out, std::size_t size) {
  std::call_once(g_seeded, [] { std::srand(static_cast<unsigned>(std::time(nullptr))); });
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(std::rand() & 0xFF);
}

}  // namespace

void RandomDevice::Close() {
  std::call_once(opened_, [] {});  // a later Descriptor() must not open it again
  if (fd_ != -1) SafeClose(fd_);
  fd_ = -1;
}

int RandomDevice::Descriptor() {
  std::call_once(opened_, [this] { fd_ = open(path_, O_RDONLY | O_CLOEXEC); });
  return fd_;
}

bool ReadRandomBytesFrom(RandomDevice& device, void* buffer, std::size_t size, bool strict) {
  auto* out = static_cast<unsigned char*>(buffer);
  const int fd = device.Descriptor();
  if (fd == -1) {
    MV_SAFE_ASSERT_AT("Can't open random device", kSource);
  } else if (size == 0 || ReadFully(fd, out, size)) {
    return true;
  } else {
    MV_SAFE_ASSERT_AT("Can't read from random device", kSource);
  }
  if (strict) return false;
  FillFromRand(out, size);
  return true;
}

}  // namespace RandomDetail

namespace {

using RandomDetail::RandomDevice;

// Never destroyed, so that exit-time code may still ask; its descriptor is
// closed by an exit handler registered on first use.
template <bool Strict>
RandomDevice& ProcessDevice() {
  static RandomDevice* const device = [] {
    auto* created =
        new RandomDevice(Strict ? Common::GetSystemPathC(Common::SystemPath::kDevRandom)
                                : Common::GetSystemPathC(Common::SystemPath::kDevUrandom));
    std::atexit([] { ProcessDevice<Strict>().Close(); });
    return created;
  }();
  return *device;
}

}  // namespace

bool ReadRandomBytes(void* buffer, std::size_t size, bool strict) {
  if (strict) return RandomDetail::ReadRandomBytesFrom(ProcessDevice<true>(), buffer, size, true);
  return RandomDetail::ReadRandomBytesFrom(ProcessDevice<false>(), buffer, size, false);
}
