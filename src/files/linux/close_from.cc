/*
 * Closes descriptors by the cheapest means that works, going on to the next only when one reports
 * failure. The listing uses raw getdents64 and a stack buffer instead of opendir, which allocates
 * and so may hang in a child forked from a threaded process.
 */
#include "files/linux/close_from.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"

namespace {

// The kernel's directory record of getdents64.
struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  // The name runs on past the declared size; d_reclen gives the record's true length.
  char d_name[1];
};

// Gives -1 for names that are not plain numbers, such as "." and "..", which the listing also
// holds.
int ParseFd(const char* name) {
  int value = 0;
  if (*name == 0) return -1;
  for (; *name != 0; ++name) {
    if (*name < '0' || *name > '9') return -1;
    value = value * 10 + (*name - '0');
  }
  return value;
}

// Closes every descriptor listed in /proc/self/fd from 3 up except `keep`; false when
// the list cannot be read.
bool CloseListedDescriptors(int keep) {
  const int dir = open(Common::GetSystemPathC(Common::SystemPath::kProcSelfFd),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  // Aligned because records with 64-bit fields are read in place.
  alignas(8) char buffer[4096];
  bool closed_some = true;
  while (closed_some) {  // closing while listing: list again until nothing is left
    closed_some = false;
    if (lseek(dir, 0, SEEK_SET) != 0) break;
    for (;;) {
      const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
        // Advances before the skip below, or a skipped entry would be read forever.
        at += entry->d_reclen;
        const int fd = ParseFd(entry->d_name);
        if (fd < 3 || fd == keep || fd == dir) continue;
        SafeClose(fd);
        closed_some = true;
      }
    }
  }
  SafeClose(dir);
  return true;
}

}  // namespace

void CloseDescriptorsFrom3(int keep) {
  const unsigned k = static_cast<unsigned>(keep);
  // With keep 7 this closes 3 to 6, then 8 upwards. With keep 3 the first range would be 3 to 2,
  // which the kernel rejects, so it is left out.
  const bool ranged =
      keep < 3 ? close_range(3, ~0U, 0) == 0
               : (keep == 3 || close_range(3, k - 1, 0) == 0) && close_range(k + 1, ~0U, 0) == 0;
  if (ranged || CloseListedDescriptors(keep)) return;
  const long limit = sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < (limit > 0 ? limit : 1024); ++fd) {
    if (fd != keep) SafeClose(static_cast<int>(fd));
  }
}
