// The SELinux type of a module linked through weak-modules.
#include <sys/vfs.h>
#include <unistd.h>

#include <string>

#include "core/base/replaceable.h"
#include "core/base/run_value.h"
#include "core/linux/system_paths.h"
#include "files/linux/find_executable.h"
#include "files/linux/shell_quote.h"
#include "kmod/commands/kmod_commands.h"
#include "kmod/weak/file_system_magic.h"
#include "kmod/weak/weak_modules.h"
#include "run/log/trace_log.h"

namespace {

constexpr std::uint64_t kSelinuxMagic = 0xF97CFF8C;

class Statfs final : public FileSystemMagic {
 public:
  bool Read(const std::string& path, std::uint64_t& magic) override {
    struct statfs info {};
    // The caller's magic is written only after statfs succeeds, so on false it keeps the value it
    // had before the call.
    if (statfs(path.c_str(), &info) != 0) return false;
    magic = static_cast<std::uint64_t>(info.f_type);
    return true;
  }
};

Statfs g_statfs;
Common::Replaceable<FileSystemMagic> g_magic(g_statfs);
// Installing null brings g_statfs back, so a table installed in one run does not answer for the
// next.
const Common::RunValue kMagic([] { g_magic.Install(nullptr); });

// The SELinux file system is mounted at its place, else at the old one.
bool SelinuxMounted() {
  for (const Common::SystemPath place :
       {Common::SystemPath::kSelinuxFs, Common::SystemPath::kSelinuxOldFs}) {
    std::uint64_t magic = 0;
    // A successful read is not enough: statfs on a plain directory reports whatever file system
    // holds it, so the type must match too. A failed read or another type moves on to the old
    // place.
    if (FileSystemMagic::Current().Read(Common::GetSystemPath(place), magic) &&
        magic == kSelinuxMagic) {
      return true;
    }
  }
  return false;
}

// The configuration file is looked up first; without it no mount point is read at all.
bool SelinuxEnabled() {
  return access(Common::GetSystemPathC(Common::SystemPath::kSelinuxConfig), F_OK) == 0 &&
         SelinuxMounted();
}

}  // namespace

FileSystemMagic& FileSystemMagic::Current() { return g_magic.Current(); }

FileSystemMagic* FileSystemMagic::Install(FileSystemMagic* magic) { return g_magic.Install(magic); }

// Works on a best-effort basis: each outcome ends up in the trace log and nothing is returned, so
// a link already made still counts as installed when the type cannot be set.
void SetSelinuxModuleContext(const std::string& path) {
  if (!SelinuxEnabled()) {
    TraceLog::Info("Selinux is disabled. Nothing to do.");
    return;
  }
  const std::string chcon = FindExecutable("chcon");
  if (chcon.empty()) {
    TraceLog::Info("chcon utility not found.");
    return;
  }
  const std::string command = ShellQuote(chcon) + " -t modules_object_t " + ShellQuote(path);
  if (RunLoggedCommand(command.c_str(), "Setting selinux context.") != 0) {
    TraceLog::Error("chcon failed for %s\n.", path.c_str());
  } else {
    TraceLog::Info("Successfully set selinux context for %s\n.", path.c_str());
  }
}
