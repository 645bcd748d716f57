// The probe of the clean-up race test, run as root: it removes the product's tree below HOME
// the way the uninstallation's clean-up does, round after round, while a racing user swaps
// what it can reach. With "each" it makes the tree anew before every round: a directory of
// the racing user inside it holding a directory of root's with files; with "once" the tree
// is left as the test made it. The clean-up's log lines go to standard output.
//
//   cleanup_race_probe /srv/home 300 each
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/linux/unique_fd.h"
#include "run/log/trace_log.h"
#include "setup/uninstall/uninstall_driver.h"

namespace {

constexpr unsigned kRacer = 65534;

// Files are made through the directory's own descriptor, never through a name the racing
// user may have swapped for a link.
void MakeFiles(int dir, const char* prefix, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + std::to_string(i);
    const Common::UniqueFd fd(
        openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  }
}

Common::UniqueFd MakeDirectory(int parent, const char* name) {
  mkdirat(parent, name, 0755);
  return Common::UniqueFd(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// <home>/.Tolvane/shared (the racing user's) / a (root's) / f0..f29 and d0/f0..f9.
void MakeTree(const std::string& home) {
  const Common::UniqueFd homeFd(open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const Common::UniqueFd product = MakeDirectory(homeFd.get(), ".Tolvane");
  const Common::UniqueFd shared = MakeDirectory(product.get(), "shared");
  if (!shared || fchown(shared.get(), kRacer, kRacer) != 0) return;
  const Common::UniqueFd a = MakeDirectory(shared.get(), "a");
  if (!a) return;
  MakeFiles(a.get(), "f", 30);
  const Common::UniqueFd d0 = MakeDirectory(a.get(), "d0");
  if (d0) MakeFiles(d0.get(), "f", 10);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string home = argv[1];
  const int rounds = std::atoi(argv[2]);
  const bool fresh = std::string(argv[3]) == "each";
  TraceLog::SetFile(stdout);
  CleanupLists lists;
  lists.home = home;
  lists.brandDirs = {home + "/.Tolvane"};
  for (int round = 0; round < rounds; ++round) {
    if (fresh) MakeTree(home);
    RemoveCleanupTrees(lists);
  }
  TraceLog::SetFile(nullptr);
  std::printf("rounds %d\n", rounds);
  return 0;
}
