// The zip reader against Debian's unzip: every member of a 200 MB archive (half stored
// incompressible data, half deflated text, as in a package bundle) read once by each.
// The archive is written by tools/zipwrite.py into a temporary directory under /tmp at the
// first run and removed at exit. Reported: MB/s of both and unzip time / reader time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "files/zip/zip_file.h"

// Each iteration reads the whole archive through the zip reader and then has unzip write it to
// /dev/null, timing the two separately. BenchArchive generates the members and has a script zip
// them on first use; its byte count is what ReadEveryMember must return for a round to be valid.
// FdFile gives the reader its file access, and Spawn runs both the script and unzip. The reader's
// time is the one reported as the benchmark's own; unzip appears in the counters.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMembers = 40;
constexpr std::size_t kMemberSize = 5 * 1000 * 1000;

// A read-only file over a descriptor, enough for the reader.
class FdFile : public ri_file {
 public:
  explicit FdFile(int fd) : fd_(fd) {}
  ~FdFile() override { close(fd_); }
  void Read(void* buffer, std::uint64_t size, std::uint64_t& done) override {
    done = 0;
    // End of file and a read error both leave `done` at 0; data cut short this way shows up in the
    // byte total the benchmark compares.
    const ssize_t n = read(fd_, buffer, size);
    if (n > 0) done = static_cast<std::uint64_t>(n);
  }
  std::uint64_t Seek(std::uint64_t offset) override {
    // When lseek fails, its -1 becomes the largest 64-bit value.
    return static_cast<std::uint64_t>(lseek(fd_, static_cast<off_t>(offset), SEEK_SET));
  }
  std::uint64_t SeekCur(std::int64_t delta) override {
    return static_cast<std::uint64_t>(lseek(fd_, delta, SEEK_CUR));
  }
  std::uint64_t SeekEnd(std::int64_t delta) override {
    return static_cast<std::uint64_t>(lseek(fd_, delta, SEEK_END));
  }

 private:
  int fd_;
};

// Returns the raw wait status, or -1 if the program could not be started: 0 means a normal exit
// with code 0, while exit code 1 gives 256. `argv` is taken by value because posix_spawnp wants
// writable strings, and it must stay unchanged while `args` points into it.
int Spawn(std::vector<std::string> argv, const char* out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opened without O_CREAT, so `out` must already exist, as /dev/null does.
  if (out) posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY, 0);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid;
  int status = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

// The archive, made once; its directory goes when the program ends.
class BenchArchive {
 public:
  static BenchArchive& Get() {
    static BenchArchive archive;
    return archive;
  }
  ~BenchArchive() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  const std::string& Path() const { return zip_; }
  std::uint64_t Bytes() const { return bytes_; }
  bool Ok() const { return ok_; }

 private:
  BenchArchive() {
    char pattern[] = "/tmp/mv_zip_bench.XXXXXX";
    // On failure dir_ stays empty, which tells the destructor to remove nothing, and ok_ stays
    // false.
    if (!mkdtemp(pattern)) return;
    dir_ = pattern;
    const fs::path in = dir_ / "in";
    fs::create_directory(in);
    std::string data(kMemberSize, '\0');
    std::uint32_t x = 12345;
    for (std::size_t m = 0; m < kMembers; ++m) {
      const bool text = m % 2 == 1;
      for (std::size_t i = 0; i < data.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        // The high bits are used because the low bits of such a generator repeat after short
        // periods. The text index is at most 31 + 3 = 34, the newline that ends the 35-character
        // string.
        data[i] = text ? "0123456789 packages of the release\n"[(x >> 27) + (i % 4)]
                       : static_cast<char>(x >> 24);
      }
      // The temporary stream is closed at the end of the statement, so each member is fully
      // written before the script reads it.
      std::ofstream(in / ((text ? "text-" : "stored-") + std::to_string(m)), std::ios::binary)
          << data;
      bytes_ += data.size();
    }
    zip_ = (dir_ / "bench.zip").string();
    // No shell is involved, so the pattern stored-* reaches the script unexpanded.
    ok_ = Spawn({"python3", MV_SOURCE_DIR "/tools/zipwrite.py", "--output", zip_, "--directory",
                 in.string(), "--store", "stored-*"},
                nullptr) == 0;
    fs::remove_all(in);
  }

  fs::path dir_;
  std::string zip_;
  std::uint64_t bytes_ = 0;
  bool ok_ = false;
};

// Every member read to its end through the reader; the byte count, or 0 on a failure.
std::uint64_t ReadEveryMember(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  std::unique_ptr<si_dir> zip = OpenZipDir(std::make_unique<FdFile>(fd));
  if (!zip) return 0;
  std::unique_ptr<i_dir::iterator> it(zip->GetIterator());
  std::vector<char> buffer(1 << 16);
  std::uint64_t total = 0;
  // Failed also ends the walk after the last member, so an iterator that stops early gives a short
  // total rather than 0.
  for (; it && !it->Failed(); it->Next()) {
    std::unique_ptr<si_file> member(zip->OpenI(it.get(), true));
    if (!member || member->Failed()) return 0;
    std::uint64_t done = 0;
    do {
      member->Read(buffer.data(), buffer.size(), done);
      total += done;
    } while (done != 0 && !member->Failed());
    if (member->Failed()) return 0;
  }
  return total;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ZipReaderVsUnzip(benchmark::State& state) {
  BenchArchive& archive = BenchArchive::Get();
  if (!archive.Ok()) return state.SkipWithError("could not write the bench archive");
  double reader = 0, unzip = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const std::uint64_t read = ReadEveryMember(archive.Path());
    const double seconds = Seconds(start);
    state.SetIterationTime(seconds);
    // SkipWithError does not leave the loop by itself, hence the return.
    if (read != archive.Bytes()) return state.SkipWithError("the reader failed");
    reader += seconds;
    start = std::chrono::steady_clock::now();
    // This time includes starting the process and waiting for it to exit.
    if (Spawn({"unzip", "-p", archive.Path()}, "/dev/null") != 0) {
      return state.SkipWithError("unzip -p failed");
    }
    unzip += Seconds(start);
  }
  const double mb = static_cast<double>(archive.Bytes()) * state.iterations() / 1e6;
  state.counters["reader_MBps"] = mb / reader;
  state.counters["unzip_MBps"] = mb / unzip;
  // Above 1 the reader is faster: 1.0 s for unzip against 0.5 s for the reader gives 2.
  state.counters["unzip_over_reader"] = unzip / reader;
  state.SetBytesProcessed(static_cast<std::int64_t>(archive.Bytes()) * state.iterations());
}
BENCHMARK(BM_ZipReaderVsUnzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
