/*
 * Keeps the path of each SystemPath enumerator twice: as a compile-time row of kEntries and as a
 * string in Table(), which the lookups read. The enumerator's value is the index into both, so the
 * row order is checked while compiling and a lookup needs no search. Table() copies the rows at
 * its first use, and the function handed to kTable copies them again, which undoes changes made
 * through SystemPathEntry. The accessors share these strings and take no lock, so an entry must
 * not change while another thread reads it.
 */
#include "core/linux/system_paths.h"

#include <array>

#include "core/base/run_value.h"
#include "core/linux/system_paths_impl.h"

namespace Common {
namespace {

struct Entry {
  // Takes no part in a lookup; it is there for InOrder() to compare with the row's position.
  SystemPath which;
  const char* path;
};

// One row an entry, in the order of the enumeration (checked below), so that a new entry
// cannot shift the paths of the others.
constexpr Entry kEntries[] = {
    {SystemPath::kTraceLog, "/var/log/deepmirror-setup.log"},
    {SystemPath::kReportStateDir, "/opt/tolvane/Tolvinst2/"},
    {SystemPath::kReportLogDir, "/var/log/TolvaneRemoteInstall/"},
    {SystemPath::kRegistryMachineDir, "/etc/Tolvane"},
    {SystemPath::kRegistryUserDir, ""},
    {SystemPath::kProductDataDir, "/var/lib/Tolvane"},
    {SystemPath::kI18nConfig, "/etc/i18n"},
    {SystemPath::kPoptConfig, "/etc/popt"},
    {SystemPath::kPoptConfigDir, "/etc/popt.d"},
    {SystemPath::kProc, "/proc"},
    {SystemPath::kProcSelfExe, "/proc/self/exe"},
    {SystemPath::kProcSelfFd, "/proc/self/fd"},
    {SystemPath::kProcSelfStatus, "/proc/self/status"},
    {SystemPath::kFipsEnabled, "/proc/sys/crypto/fips_enabled"},
    {SystemPath::kSys, "/sys"},
    {SystemPath::kCgroupSystemdTasks, "/sys/fs/cgroup/systemd/tasks"},
    {SystemPath::kDev, "/dev"},
    {SystemPath::kDevNull, "/dev/null"},
    {SystemPath::kDevRandom, "/dev/random"},
    {SystemPath::kDevUrandom, "/dev/urandom"},
    {SystemPath::kVarRun, "/var/run"},
    {SystemPath::kDefaultTempDir, "/var/tmp"},
    {SystemPath::kShell, "/bin/bash"},
    {SystemPath::kToolDirectories,
     "/sbin/:/usr/sbin/:/usr/local/sbin/:/bin/:/usr/bin/:/usr/local/bin/:/lib/udev/"},
    {SystemPath::kProcMounts, "/proc/mounts"},
    {SystemPath::kEfiSysfsVars, "/sys/firmware/efi/vars"},
    {SystemPath::kInitScriptDir, "/etc/init.d"},
    {SystemPath::kSystemdUnitDir, "/etc/systemd/system"},
    {SystemPath::kIpTablesNames, "/proc/net/ip_tables_names"},
    {SystemPath::kIp6TablesNames, "/proc/net/ip6_tables_names"},
    {SystemPath::kR1SoftAgentConfig, "/usr/sbin/r1soft/conf/agent_config"},
    {SystemPath::kDetectRoot, ""},
    {SystemPath::kUnameRelease, ""},
    {SystemPath::kLibModules, "/lib/modules"},
    {SystemPath::kRpmTool, "/bin/rpm"},
    {SystemPath::kLibc64, "/lib64/libc.so.6"},
    {SystemPath::kCaBundleFiles,
     "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem:/etc/pki/tls/certs/ca-bundle.crt:"
     "/etc/ssl/certs/ca-certificates.crt:/etc/ssl/ca-bundle.pem:/etc/pki/tls/cacert.pem"},
    {SystemPath::kCaDirectories,
     "/etc/pki/tls/certs:/etc/ssl/certs:/etc/openssl/certs:/usr/local/share/certs"},
    {SystemPath::kAgentHome, "/opt/tolvane"},
    {SystemPath::kMgmtAgentHome, "/opt/tolvane/management_agent"},
    {SystemPath::kProcModules, "/proc/modules"},
    {SystemPath::kProcKallsyms, "/proc/kallsyms"},
    {SystemPath::kPidMax, "/proc/sys/kernel/pid_max"},
    {SystemPath::kBlkshotControl, "/dev/blkshotctl"},
    {SystemPath::kOsRelease, "/etc/os-release"},
    {SystemPath::kSelinuxConfig, "/etc/selinux/config"},
    {SystemPath::kSelinuxFs, "/sys/fs/selinux"},
    {SystemPath::kKernelSources, "/usr/src/kernels"},
    {SystemPath::kDkmsTree, "/var/lib/dkms"},
    {SystemPath::kSecureBootKeyDir, "/var/lib/sb"},
    {SystemPath::kProcPartitions, "/proc/partitions"},
    {SystemPath::kProcSwaps, "/proc/swaps"},
    {SystemPath::kProcVersion, "/proc/version"},
    {SystemPath::kSysFirmwareEfi, "/sys/firmware/efi"},
    {SystemPath::kBuildCheckTempDir, "/tmp"},
    {SystemPath::kLibDir, "/usr/lib"},
    {SystemPath::kSystemdRunDir, "/run/systemd/system"},
    {SystemPath::kRootRpmDb, "/root/.rpmdb"},
    {SystemPath::kApplianceDir, "/var/lib/Tolvane/Appliance"},
    {SystemPath::kOstrelVarDir, "/opt/tolvane/var/ostrel"},
    {SystemPath::kGroupLock, "/etc/group.lock"},
    {SystemPath::kCrontabTool, "/usr/bin/crontab"},
    {SystemPath::kRpmGpgDir, "/etc/pki/rpm-gpg"},
    {SystemPath::kInstallLock, "/tmp/deepmirror_inst.lock"},
    {SystemPath::kTmpDir, "/tmp"},
    {SystemPath::kVarLibDir, "/var/lib"},
    {SystemPath::kVarLogDir, "/var/log"},
    {SystemPath::kVarCacheDir, "/var/cache"},
    {SystemPath::kEtcDir, "/etc"},
    {SystemPath::kOptDir, "/opt"},
    {SystemPath::kBinDir, "/bin"},
    {SystemPath::kUsrBinDir, "/usr/bin"},
    {SystemPath::kLibRootDir, "/lib"},
    {SystemPath::kLib64Dir, "/lib64"},
    {SystemPath::kBootDir, "/boot"},
    {SystemPath::kCentosEfiDir, "/boot/efi/EFI/centos"},
    {SystemPath::kSelinuxOldFs, "/selinux"},
    {SystemPath::kWeakModulesTool, "/sbin/weak-modules"},
};
// kCount stands last in the enumeration, so its value is the number of real entries; an enumerator
// added after it would not be counted.
constexpr std::size_t kEntryCount = static_cast<std::size_t>(SystemPath::kCount);
// An enumerator added without a row, or a row added twice, makes the sizes differ and stops the
// build.
static_assert(std::size(kEntries) == kEntryCount, "every system path has its row");
// Reads kEntryCount rows and so relies on the size check above. kTraceLog must be row 0,
// kReportStateDir row 1 and so on; with those two swapped, row 0 would hold value 1 and the answer
// would be false.
constexpr bool InOrder() {
  for (std::size_t i = 0; i < kEntryCount; ++i) {
    if (static_cast<std::size_t>(kEntries[i].which) != i) return false;
  }
  return true;
}
static_assert(InOrder(), "the rows follow the enumeration");

// Filled before main by the static initialiser, changed only by tests (one thread).
std::array<std::string, kEntryCount>& Table() {
  // A local static is built on the first call, so a static initialiser elsewhere may ask for a
  // path before this file's own have run. kEntries is constexpr and therefore ready by then.
  static std::array<std::string, kEntryCount> table = [] {
    std::array<std::string, kEntryCount> t;
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = kEntries[i].path;
    return t;
  }();
  return table;
}

// Assigns into the existing strings instead of building a new array: references from GetSystemPath
// stay bound to their entries, while pointers from GetSystemPathC may end here.
const RunValue kTable([] {
  for (std::size_t i = 0; i < kEntryCount; ++i) Table()[i] = kEntries[i].path;
});

}  // namespace

// Hands out the table's own string, so a later change of the entry shows through the reference.
// `which` must be a real entry: kCount would index one past the end, and operator[] does not
// check.
const std::string& GetSystemPath(SystemPath which) {
  return Table()[static_cast<std::size_t>(which)];
}

const char* GetSystemPathC(SystemPath which) { return GetSystemPath(which).c_str(); }

// The one way to write a single entry from outside; the row in kEntries keeps the path to go back
// to.
std::string& SystemPathEntry(SystemPath which) { return Table()[static_cast<std::size_t>(which)]; }

}  // namespace Common
