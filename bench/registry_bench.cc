// Cost of one registry write (RegistryWriteValue: read, merge, rewrite of the whole file)
// and one read (RegistryReadValue) of a value in a file holding 10, 100 and 1,000 values.
// The registry is pointed at a temporary directory; nothing outside it is written.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "config/registry/reg_helpers.h"
#include "core/linux/system_paths_override.h"

namespace {

// The registry calls take no directory, so each benchmark first makes a BenchRegistry, which
// redirects the system paths, fills one key with the requested number of values and puts the old
// paths back at the end. The timed loop then reads or writes one value per iteration, cycling
// through the names the setup created. Setup and removal lie outside the timed loop.
const Common::String kKey = u"SOFTWARE\\Tolvane\\Global";

Common::String Name(std::int64_t i) {
  const std::string text = "value" + std::to_string(i);
  return Common::String(text.begin(), text.end());
}

// A temporary registry root with one file of `count` string values.
class BenchRegistry {
 public:
  explicit BenchRegistry(std::int64_t count) {
    char pattern[] = "/tmp/mv_registry_bench_XXXXXX";
    path_ = mkdtemp(pattern);
    machine_ = Common::GetSystemPath(Common::SystemPath::kRegistryMachineDir);
    user_ = Common::GetSystemPath(Common::SystemPath::kRegistryUserDir);
    Common::OverrideSystemPath(Common::SystemPath::kRegistryMachineDir, path_);
    // The user directory lies below the machine one, so the single remove_all in the destructor
    // clears both.
    Common::OverrideSystemPath(Common::SystemPath::kRegistryUserDir, path_ + "/home");
    for (std::int64_t i = 0; i < count; ++i) {
      // A write returns true on failure; after the first failure the && keeps the remaining writes
      // from running.
      ok_ = ok_ && !Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kKey, Name(i),
                                               Common::String(u"some setting text"));
    }
  }
  ~BenchRegistry() {
    // The old paths come back before the directory goes, so the registry is not left pointing at a
    // removed directory.
    Common::OverrideSystemPath(Common::SystemPath::kRegistryMachineDir, machine_);
    Common::OverrideSystemPath(Common::SystemPath::kRegistryUserDir, user_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  bool Ok() const { return ok_; }

 private:
  std::string path_;
  std::string machine_;
  std::string user_;
  bool ok_ = true;
};

void BM_RegistryWriteValue(benchmark::State& state) {
  BenchRegistry registry(state.range(0));
  if (!registry.Ok()) state.SkipWithError("setup failed");
  std::int64_t i = 0;
  for (auto _ : state) {
    const Common::String text = i % 2 == 0 ? u"first text" : u"second text";
    // The index wraps at the size: with 10 values, iteration 23 writes value3. Existing values are
    // replaced, so the file keeps its number of values.
    if (Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kKey, Name(i % state.range(0)),
                                   Common::RegValueData(text))) {
      state.SkipWithError("write failed");
    }
    ++i;
  }
}
BENCHMARK(BM_RegistryWriteValue)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RegistryReadValue(benchmark::State& state) {
  BenchRegistry registry(state.range(0));
  // An error set before the loop makes it run zero times, so no read is timed against a partly
  // filled file.
  if (!registry.Ok()) state.SkipWithError("setup failed");
  std::int64_t i = 0;
  Common::String text;
  for (auto _ : state) {
    if (Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, kKey, Name(i % state.range(0)),
                                  text)) {
      state.SkipWithError("read failed");
    }
    ++i;
  }
}
BENCHMARK(BM_RegistryReadValue)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
