// Cost of one path-level registry write (RegistryWriteValue into a key whose file holds 10,
// 1,000 and 10,000 values) against the floor of the same bytes written to a temporary file,
// fsynced and renamed over the file in the same directory. Prints one line per size with the
// time per write, the floor and their ratio, and the floor with the directory synced after
// the rename as the write-back does; all measured in this run, on this disk.
//
//   ./registry_write_bench [directory]     # default: a new directory below /var/tmp
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "config/registry/reg_helpers.h"
#include "config/registry/registry.h"
#include "core/linux/system_paths_override.h"

namespace {

using Clock = std::chrono::steady_clock;

const Common::String kKey = u"SOFTWARE\\Tolvane\\Global";

Common::String Name(long i) {
  const std::string text = "value" + std::to_string(i);
  return Common::String(text.begin(), text.end());
}

// The key filled with `count` values in one tree, so that a single write-back makes the file.
bool Fill(long count) {
  std::unique_ptr<Common::RegKey> key;
  if (Common::CreateKeyPath(Common::HKEY_LOCAL_MACHINE, kKey, key)) return false;
  for (long i = 0; i < count; ++i) {
    if (Common::WriteKeyValue(*key, Name(i), Common::String(u"some setting text"))) return false;
  }
  return true;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Repeats `step` until both `minimum` runs and about a second have passed; seconds per run.
template <typename Step>
double PerRun(long minimum, Step step) {
  const Clock::time_point start = Clock::now();
  long runs = 0;
  while (runs < minimum || Seconds(Clock::now() - start) < 1.0) {
    if (!step(runs)) return -1;
    ++runs;
  }
  return Seconds(Clock::now() - start) / static_cast<double>(runs);
}

// The floor; with `syncDirectory` also the sync of the directory after the rename, which
// the registry's write-back does so that the new name survives a crash.
bool WriteFsyncRename(const std::string& path, const std::string& bytes, bool syncDirectory) {
  const std::string temp = path + ".floor";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  const bool synced = fsync(fd) == 0;
  close(fd);
  if (!written || !synced || rename(temp.c_str(), path.c_str()) != 0) return false;
  if (!syncDirectory) return true;
  const std::string dir = std::filesystem::path(path).parent_path().string();
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  const bool dirSynced = fsync(dirFd) == 0;
  close(dirFd);
  return dirSynced;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Measure(const std::string& dir, long count) {
  const std::string machine = dir + "/" + std::to_string(count);
  std::filesystem::create_directories(machine);
  Common::OverrideSystemPath(Common::SystemPath::kRegistryMachineDir, machine);
  Common::OverrideSystemPath(Common::SystemPath::kRegistryUserDir, machine + "/home");
  if (!Fill(count)) return false;
  const double write = PerRun(20, [count](long run) {
    const Common::String text = run % 2 == 0 ? u"first text" : u"other text";
    return !Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kKey, Name(run % count),
                                       Common::RegValueData(text));
  });
  const std::string file = machine + "/Global.config";
  const std::string bytes = ReadAll(file);
  const std::string copy = machine + "/Floor.config";
  const double floor = PerRun(20, [&](long) { return WriteFsyncRename(copy, bytes, false); });
  const double withDir = PerRun(20, [&](long) { return WriteFsyncRename(copy, bytes, true); });
  if (write < 0 || floor < 0 || withDir < 0) return false;
  std::printf(
      "%8ld values %9zu bytes   write %9.1f us   floor %9.1f us   ratio %6.2f   "
      "(floor with directory sync %9.1f us, ratio %6.2f)\n",
      count, bytes.size(), write * 1e6, floor * 1e6, write / floor, withDir * 1e6, write / withDir);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  if (argc > 1) {
    dir = argv[1];
  } else {
    char pattern[] = "/var/tmp/mv_registry_write_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    dir = pattern;
  }
  bool ok = true;
  for (const long count : {10L, 1000L, 10000L}) ok = ok && Measure(dir, count);
  if (argc <= 1) std::filesystem::remove_all(dir);
  if (!ok) std::fprintf(stderr, "a registry write failed\n");
  return ok ? 0 : 1;
}
