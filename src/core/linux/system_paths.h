// The fixed paths of the machine that the programs read and write, in one table, so that
// no code spells them where it uses them and tests can point each one at a fixture.
//
//   const std::string& log = Common::GetSystemPath(Common::SystemPath::kTraceLog);
//   // "/var/log/deepmirror-setup.log"
//
// Directory entries hold no trailing '/' unless noted. Only tests change an entry, through
// "core/linux/system_paths_override.h"; the program always sees the values below. Command
// lines and message texts fixed word for word ("/sbin/rmmod tvblk26 2>&1", "/usr/bin/ldd",
// the chkconfig line, "... 2>/dev/null") keep the paths they spell; the paths code opens,
// tests, lists or hands to a tool come from here.
#pragma once

#include <string>

namespace Common {

enum class SystemPath {
  kTraceLog,            // /var/log/deepmirror-setup.log
  kReportStateDir,      // /opt/tolvane/Tolvinst2/ (with '/')
  kReportLogDir,        // /var/log/TolvaneRemoteInstall/ (with '/')
  kRegistryMachineDir,  // /etc/Tolvane
  kRegistryUserDir,     // "" (empty: the user's home directory + "/.Tolvane")
  kProductDataDir,      // /var/lib/Tolvane
  kI18nConfig,          // /etc/i18n
  kPoptConfig,          // /etc/popt
  kPoptConfigDir,       // /etc/popt.d
  kProc,                // /proc
  kProcSelfExe,         // /proc/self/exe
  kProcSelfFd,          // /proc/self/fd
  kProcSelfStatus,      // /proc/self/status
  kFipsEnabled,         // /proc/sys/crypto/fips_enabled
  kSys,                 // /sys
  kCgroupSystemdTasks,  // /sys/fs/cgroup/systemd/tasks
  kDev,                 // /dev
  kDevNull,             // /dev/null
  kDevRandom,           // /dev/random
  kDevUrandom,          // /dev/urandom
  kVarRun,              // /var/run
  kDefaultTempDir,      // /var/tmp
  kShell,               // /bin/bash
  kToolDirectories,     // "/sbin/:/usr/sbin/:...": where tools are looked for before PATH
  kProcMounts,          // /proc/mounts (where efivarfs is found)
  kEfiSysfsVars,        // /sys/firmware/efi/vars (old sysfs UEFI variables)
  kInitScriptDir,       // /etc/init.d
  kSystemdUnitDir,      // /etc/systemd/system
  kIpTablesNames,       // /proc/net/ip_tables_names
  kIp6TablesNames,      // /proc/net/ip6_tables_names
  kR1SoftAgentConfig,   // /usr/sbin/r1soft/conf/agent_config
  kDetectRoot,          // "" (the machine's root): put in front of the release files the
                        // distribution table names and of the package tools detection tests
  kUnameRelease,        // "": the kernel release comes from uname(2); a file named here
                        // gives it instead (its first line)
  kLibModules,          // /lib/modules
  kRpmTool,             // /bin/rpm
  kLibc64,              // /lib64/libc.so.6
  kCaBundleFiles,       // "/etc/pki/ca-trust/...:...": the system's CA bundle files, in order
  kCaDirectories,       // "/etc/pki/tls/certs:...": the system's CA directories, in order
  kAgentHome,           // /opt/tolvane: the agent core's home
  kMgmtAgentHome,       // /opt/tolvane/management_agent: the management server's agent core
  kProcModules,         // /proc/modules (loaded kernel modules and their use counts)
  kProcKallsyms,        // /proc/kallsyms
  kPidMax,              // /proc/sys/kernel/pid_max
  kBlkshotControl,      // /dev/blkshotctl (the snapshot module's control device)
  kOsRelease,           // /etc/os-release
  kSelinuxConfig,       // /etc/selinux/config
  kSelinuxFs,           // /sys/fs/selinux
  kKernelSources,       // /usr/src/kernels (RPM kernel source trees)
  kDkmsTree,            // /var/lib/dkms
  kSecureBootKeyDir,    // /var/lib/sb (the machine-owner key pair)
  kProcPartitions,      // /proc/partitions
  kProcSwaps,           // /proc/swaps
  kProcVersion,         // /proc/version
  kSysFirmwareEfi,      // /sys/firmware/efi (present on a UEFI machine)
  kBuildCheckTempDir,   // /tmp (where the compile check of the kernel build tree runs)
  kLibDir,              // /usr/lib: below it the product library directory (its brand name)
  kSystemdRunDir,       // /run/systemd/system: readable while systemd runs the machine
  kRootRpmDb,           // /root/.rpmdb: the rpm database of root on a Debian-based system
  kApplianceDir,        // /var/lib/Tolvane/Appliance (markers of work left for later)
  kOstrelVarDir,        // /opt/tolvane/var/ostrel (the agent core's product.config)
  kGroupLock,           // /etc/group.lock
  kCrontabTool,         // /usr/bin/crontab
  kRpmGpgDir,           // /etc/pki/rpm-gpg (the machine's RPM signing keys)
  kInstallLock,         // /tmp/deepmirror_inst.lock
  kTmpDir,              // /tmp
  kVarLibDir,           // /var/lib
  kVarLogDir,           // /var/log
  kVarCacheDir,         // /var/cache
  kEtcDir,              // /etc
  kOptDir,              // /opt
  kBinDir,              // /bin (the programs whose libraries ldd is asked about)
  kUsrBinDir,           // /usr/bin (where detection looks for the package tools)
  kLibRootDir,          // /lib
  kLib64Dir,            // /lib64
  kBootDir,             // /boot (kernel configurations and System.map files)
  kCentosEfiDir,        // /boot/efi/EFI/centos (the CentOS 7 shim and its MOK manager)
  kSelinuxOldFs,        // /selinux (where older systems mount the SELinux file system)
  kWeakModulesTool,     // /sbin/weak-modules
  kCount
};

// The path of `which`.
const std::string& GetSystemPath(SystemPath which);
// The same as a C string, valid until a test changes the entry.
const char* GetSystemPathC(SystemPath which);

}  // namespace Common
