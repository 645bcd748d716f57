#include "core/linux/system_paths.h"

#include <array>

#include "core/linux/system_paths_override.h"

namespace Common {
namespace {

constexpr std::array<const char*, static_cast<std::size_t>(SystemPath::kCount)> kBuiltIn = {
    "/var/log/deepmirror-setup.log",
    "/opt/tolvane/Tolvinst2/",
    "/var/log/TolvaneRemoteInstall/",
    "/etc/Tolvane",
    "/var/lib/Tolvane",
    "/etc/i18n",
    "/etc/popt",
    "/etc/popt.d",
    "/proc",
    "/proc/self/exe",
    "/proc/self/fd",
    "/proc/self/status",
    "/proc/sys/crypto/fips_enabled",
    "/sys",
    "/sys/fs/cgroup/systemd/tasks",
    "/dev",
    "/dev/null",
    "/dev/random",
    "/dev/urandom",
    "/var/run",
    "/var/tmp",
    "/bin/bash",
    "/sbin/:/usr/sbin/:/usr/local/sbin/:/bin/:/usr/bin/:/usr/local/bin/:/lib/udev/",
    "/proc/mounts",
    "/sys/firmware/efi/vars",
    "/etc/init.d",
    "/etc/systemd/system",
    "/proc/net/ip_tables_names",
    "/proc/net/ip6_tables_names",
    "/usr/sbin/r1soft/conf/agent_config",
};

// Filled before main by the static initialiser, changed only by tests (one thread).
std::array<std::string, kBuiltIn.size()>& Table() {
  static std::array<std::string, kBuiltIn.size()> table = [] {
    std::array<std::string, kBuiltIn.size()> t;
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = kBuiltIn[i];
    return t;
  }();
  return table;
}

}  // namespace

const std::string& GetSystemPath(SystemPath which) {
  return Table()[static_cast<std::size_t>(which)];
}

const char* GetSystemPathC(SystemPath which) { return GetSystemPath(which).c_str(); }

void OverrideSystemPath(SystemPath which, std::string path) {
  Table()[static_cast<std::size_t>(which)] = std::move(path);
}

void RestoreSystemPaths() {
  for (std::size_t i = 0; i < kBuiltIn.size(); ++i) Table()[i] = kBuiltIn[i];
}

}  // namespace Common
