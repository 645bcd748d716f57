// The installation engine against rpm by hand, run as root (inside the overlay sandbox, so
// the machine is untouched): a chain of 5, 20 and 50 packages committed and removed by the
// engine, and the same files installed with one "rpm -U" each and removed with one "rpm -e"
// each, in the same order and into the same database; time and rpm processes of both.
// Then the ELF copy of the uninstaller against cp of the same file.
//
//   sudo build/bench/engine_bench
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/custom/elf_file.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace {

// One chain in a fresh sandbox; the script prints nine numbers: n, then milliseconds and rpm
// processes of the engine's commit, its removal, the one-by-one installs and removals.
constexpr const char* kChainScript = R"(set -eu
first=$((51 - N))
files=""
for i in $(seq $first 50); do files="$files bench-$(printf %02d $i)-1.0-1.noarch.rpm"; done
(cd "$R" && zip -q -0 /tmp/chain.zip $files)
mkdir -p /usr/lib/Tolvane/KeepAndMend/uninstall
now() { echo $(( $(date +%s%N) / 1000000 )); }
calls() { n=0; [ -f /mvtest/calls/rpm ] && n=$(wc -l < /mvtest/calls/rpm); rm -f /mvtest/calls/rpm; echo $n; }
calls > /dev/null
t0=$(now); MV_PROBE_PLAIN=1 "$P" commit /tmp/chain.zip bench-$(printf %02d $first) > /dev/null
t1=$(now); c1=$(calls)
"$P" remove > /dev/null
t2=$(now); c2=$(calls)
for i in $(seq 50 -1 $first); do
  rpm -U --percent --force --force-debian --nodeps --nopostun \
    "$R/bench-$(printf %02d $i)-1.0-1.noarch.rpm" --dbpath /var/lib/Tolvane/.rpmdb > /dev/null 2>&1
done
t3=$(now); c3=$(calls)
for i in $(seq $first 50); do
  rpm -e --force-debian "bench-$(printf %02d $i)-1.0-1" --dbpath /var/lib/Tolvane/.rpmdb > /dev/null 2>&1
done
t4=$(now); c4=$(calls)
echo "$N $((t1 - t0)) $c1 $((t2 - t1)) $c2 $((t3 - t2)) $c3 $((t4 - t3)) $c4"
)";

struct ChainResult {
  int n = 0;
  double commitMs = 0, removeMs = 0, installMs = 0, eraseMs = 0;
  int commitRpm = 0, removeRpm = 0, installRpm = 0, eraseRpm = 0;
};

bool RunChain(int n, ChainResult& result) {
  test_support::TempDir state;
  test_support::InstallFake(state.path(),
                            {"/usr/local/bin/rpm", 0, "", "exec /usr/bin/rpm \"$@\""});
  test_support::SandboxOptions options;
  options.hidden = test_support::SetupProgramStatePaths();
  for (const char* path :
       {"/var/lib/Tolvane", "/usr/lib/Tolvane", "/etc/Tolvane", "/root/.rpmdb"}) {
    options.hidden.push_back(path);
  }
  if (const char* home = std::getenv("HOME")) {
    options.hidden.push_back(std::string(home) + "/.rpmdb");
  }
  options.environment = {"N=" + std::to_string(n), std::string("P=") + MV_ENGINE_PROBE,
                         std::string("R=") + MV_ENGINE_RPMS};
  const test_support::SandboxResult run =
      test_support::RunInSandbox(state.path(), {"/bin/bash", "-c", kChainScript}, options);
  std::istringstream numbers(run.out);
  numbers >> result.n >> result.commitMs >> result.commitRpm >> result.removeMs >>
      result.removeRpm >> result.installMs >> result.installRpm >> result.eraseMs >>
      result.eraseRpm;
  if (run.status != 0 || !numbers) {
    std::fprintf(stderr, "chain of %d failed (%d):\n%s%s", n, run.status, run.out.c_str(),
                 run.err.c_str());
    return false;
  }
  return true;
}

template <typename Step>
double MedianMs(int rounds, Step step) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    step();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void CompareElfCopy() {
  test_support::TempDir dir;
  const std::string copy = dir.File("copy");
  const std::string command = std::string("cp ") + MV_SETUP_PROGRAM + " " + dir.File("cp-copy");
  const double elf = MedianMs(15, [&] {
    std::unique_ptr<ElfFile> source = ElfFile::Open(MV_SETUP_PROGRAM);
    if (source == nullptr || !source->WriteStripped(copy.c_str())) std::abort();
  });
  const double cp = MedianMs(15, [&] {
    if (std::system(command.c_str()) != 0) std::abort();
  });
  std::printf("\nELF copy of the setup program: %.1f ms, cp: %.1f ms, ratio %.2f\n", elf, cp,
              elf / cp);
}

}  // namespace

int main() {
  if (!test_support::CanRunSandbox()) {
    std::fprintf(stderr, "engine_bench needs root for the overlay sandbox\n");
    return 1;
  }
  std::printf("%-6s %-27s %-27s %-13s %-13s\n", "chain", "engine commit / rpm -U each",
              "engine remove / rpm -e each", "commit ratio", "remove ratio");
  for (const int n : {5, 20, 50}) {
    ChainResult r;
    if (!RunChain(n, r)) return 1;
    std::printf(
        "%-6d %6.0f ms %4d rpm / %5.0f ms %3d  %6.0f ms %4d rpm / %5.0f ms %3d  "
        "%4.2f t %4.1f p  %4.2f t %4.1f p\n",
        n, r.commitMs, r.commitRpm, r.installMs, r.installRpm, r.removeMs, r.removeRpm, r.eraseMs,
        r.eraseRpm, r.commitMs / r.installMs, static_cast<double>(r.commitRpm) / r.installRpm,
        r.removeMs / r.eraseMs, static_cast<double>(r.removeRpm) / r.eraseRpm);
  }
  CompareElfCopy();
  return 0;
}
