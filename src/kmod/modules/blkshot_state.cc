// The snapshot module's state, asked through its control device.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/base/run_value.h"
#include "core/linux/system_paths.h"
#include "core/linux/unique_fd.h"
#include "kmod/modules/blkshot_impl.h"
#include "kmod/modules/kernel_modules.h"
#include "run/log/trace_log.h"

namespace {

// The request's argument as the module reads it: 12 bytes without padding.
struct __attribute__((packed)) BlkshotStateRequest {
  // A fixed 64-bit integer instead of a pointer keeps the layout the same in 32-bit and 64-bit
  // builds.
  std::uint64_t buffer;  // address of the caller's state buffer
  std::uint32_t size;    // its size
};
static_assert(sizeof(BlkshotStateRequest) == 12);

// The argument's size is part of the request number: write direction 0x40000000, size 12 as
// 0x000C0000, '*' as 0x2A00, and 6. Changing the struct's size therefore changes the request,
// which the assertion below catches.
constexpr unsigned long kBlkshotCtlState = _IOW('*', 6, BlkshotStateRequest);
static_assert(kBlkshotCtlState == 0x400C2A06);

constexpr std::size_t kStateSize = 256;
// The flags fill the last eight bytes of the buffer: 248 + 8 = 256.
constexpr std::size_t kStateFlagsOffset = 248;

const Common::RunValue kIoctl([] { BlkshotIoctlSlot() = &SystemBlkshotIoctl; });

}  // namespace

int SystemBlkshotIoctl(int fd, unsigned long request, void* argument) {
  return ioctl(fd, request, argument);
}

// Returns a reference so the function can be replaced by assignment. The local static is set up on
// first use, independent of the initialisation order between source files.
BlkshotIoctl& BlkshotIoctlSlot() {
  static BlkshotIoctl function = &SystemBlkshotIoctl;
  return function;
}

bool IsBlkshotMatchesKernel() {
  Common::UniqueFd device(
      open(Common::GetSystemPathC(Common::SystemPath::kBlkshotControl), O_RDWR | O_CLOEXEC));
  if (!device) {
    TraceLog::Info("IsBlkshotMatchesKernel: blkshot not loaded.");
    return false;
  }
  // Zeroed so that bytes the module leaves unwritten read as clear flags, which gives the answer
  // false.
  alignas(8) unsigned char state[kStateSize] = {};
  BlkshotStateRequest request{reinterpret_cast<std::uintptr_t>(state), kStateSize};
  if (BlkshotIoctlSlot()(device.get(), kBlkshotCtlState, &request) < 0) {
    TraceLog::Info("IsBlkshotMatchesKernel: BLKSHOTCTL_STATE ioctl failed with errno %d\n.", errno);
    return false;
  }
  device.reset();
  std::uint64_t flags = 0;
  // Copying avoids reading the byte array through a pointer of another type.
  std::memcpy(&flags, state + kStateFlagsOffset, sizeof flags);
  TraceLog::Info("IsBlkshotMatchesKernel: BLKSHOTCTL_STATE flags=%llu\n.",
                 static_cast<unsigned long long>(flags));
  // Flags of 5 give true and flags of 4 give false, since the other bits are ignored.
  return (flags & 1) != 0;
}
