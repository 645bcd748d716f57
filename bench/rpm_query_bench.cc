// What a package transaction costs in rpm queries: 20 small RPM files (built here with
// rpmbuild) loaded from a zip bundle, each asked what the transaction asks of it (the
// name, version, release and summary once, kept; the requirement list four times, the size
// twice and the obsoletes once, as each use asks again), against one all-tags
// `rpm -qp --queryformat` per package. The counters give the rpm processes per round.
//
//   rpm_query_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/manager/package_manager.h"
#include "engine/package/rpm_query.h"
#include "files/linux/shell_quote.h"
#include "files/posix/posix_dir.h"
#include "files/posix/posix_file.h"
#include "files/process/command_runner.h"
#include "files/zip/zip_file.h"
#include "run/options/setup_options.h"

namespace {

namespace fs = std::filesystem;

// Two ways of getting package facts from rpm are timed over one shared set of built packages.
// Shared builds the bundle once per process; each round then loads a new PackageManager from it
// with the timer paused, so that the queries alone are timed. Meanwhile CountingRunner stands in
// front of the previous command runner and counts the rpm command lines it forwards. Shared has to
// run before the counter is made, which keeps the building of the bundle out of both the time and
// the count.
constexpr int kPackages = 20;

// Counts the rpm processes on their way to the real launcher.
class CountingRunner final : public Common::CommandRunner {
 public:
  // The current runner has to be taken before Install, or real_ would refer to this object and
  // each call would forward to itself without end.
  CountingRunner() : real_(Common::CommandRunner::Current()) { Install(this); }
  ~CountingRunner() override { Install(nullptr); }
  int Run(const std::string& line, const Common::CommandOptions& options,
          std::string* output) override {
    Count(line);
    return real_.Run(line, options, output);
  }
  std::unique_ptr<Common::RunningCommand> Start(const std::string& line,
                                                const Common::CommandOptions& options) override {
    Count(line);
    return real_.Start(line, options);
  }
  int System(const std::string& line) override {
    Count(line);
    return real_.System(line);
  }
  std::uint64_t rpmRuns = 0;

 private:
  void Count(const std::string& line) {
    // Tests the start of the line only: "rpm -qp x" counts, "rpmbuild -bb" does not because of the
    // space, and neither does an rpm call further on in a script.
    if (line.rfind("rpm ", 0) == 0) ++rpmRuns;
  }
  Common::CommandRunner& real_;
};

std::string SpecText(int i) {
  const std::string name = "bench-package-" + std::to_string(i);
  std::string spec = "Name: " + name + "\nVersion: 1." + std::to_string(i) +
                     "\nRelease: 1\nSummary: Package " + std::to_string(i) +
                     " of the benchmark\nLicense: Proprietary\nBuildArch: noarch\n"
                     "AutoReqProv: no\n";
  // Package 7 requires packages 0, 1 and 2, package 8 none. With AutoReqProv off, rpm adds no
  // dependencies found by scanning the packaged files.
  for (int r = 0; r < i % 4; ++r) spec += "Requires: bench-package-" + std::to_string(r) + "\n";
  spec += "Obsoletes: old-" + name + "\n%description\nA package of the benchmark.\n%install\n" +
          "mkdir -p %{buildroot}/opt/bench\necho " + name + " > %{buildroot}/opt/bench/" + name +
          "\n%files\n/opt/bench/" + name + "\n";
  return spec;
}

// The 20 packages zipped into a bundle below `dir`; the bundle's path.
std::string MakeBundle(const fs::path& dir) {
  const fs::path rpms = dir / "rpms";
  fs::create_directories(rpms);
  std::string script = "set -e\n";
  for (int i = 0; i < kPackages; ++i) {
    // Each build gets its own _topdir because the builds run side by side and would otherwise
    // share work directories; the finished packages meet in `rpms`.
    const fs::path top = dir / ("top" + std::to_string(i));
    fs::create_directories(top);
    const std::string spec = (top / "p.spec").string();
    std::FILE* file = std::fopen(spec.c_str(), "w");
    std::fputs(SpecText(i).c_str(), file);
    std::fclose(file);
    // The doubled percent sign survives macro expansion as %{NAME}, so package 3 lands as
    // bench-package-3.rpm directly in `rpms`, without an architecture subdirectory, where the flat
    // listdir below finds it.
    script += "rpmbuild -bb --quiet --define " + ShellQuote("_topdir " + top.string()) +
              " --define " + ShellQuote("_rpmdir " + rpms.string()) +
              " --define '_build_name_fmt %%{NAME}.rpm' --define '__os_install_post %{nil}' " +
              ShellQuote(spec) + " >/dev/null 2>&1 &\n";
  }
  // A bare wait returns 0 whatever the background jobs returned, so set -e does not stop at a
  // failed build; it shows later as a pool with fewer than kPackages entries. The zip is written
  // one level up so that listdir does not pick it up.
  script += "wait\ncd " + ShellQuote(rpms.string()) + " && /usr/bin/python3 -c " +
            ShellQuote(
                "import zipfile, os\nz = zipfile.ZipFile('../bundle.zip', 'w')\n"
                "[z.write(f) for f in sorted(os.listdir('.'))]\nz.close()") +
            "\n";
  std::string output;
  Common::CommandRunner::Current().Run(script, {}, &output);
  return (dir / "bundle.zip").string();
}

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/mv_bench_XXXXXX";
    dir = mkdtemp(pattern);
    bundle = MakeBundle(dir);
    Options().packagesBundle = bundle;
    Options().tmpDir = dir.string();
  }
  ~Fixture() { fs::remove_all(dir); }
  fs::path dir;
  std::string bundle;
};

// The first caller pays for the build, later callers reuse it, and the static's destructor removes
// the directory at normal program exit.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

std::unique_ptr<si_dir> OpenBundle() {
  posix_dir errors("/");
  std::unique_ptr<ri_file> file(OpenPosixFile(errors, Shared().bundle.c_str(), O_RDONLY, true, 0));
  return file ? OpenZipDir(std::move(file)) : nullptr;
}

void AskAsTheTransactionDoes(const Package& package) {
  benchmark::DoNotOptimize(package.GetName());
  benchmark::DoNotOptimize(package.GetFullName());
  benchmark::DoNotOptimize(package.GetSummary());
  // Each pass starts with an empty list, so the size is that of one answer, whatever GetRequires
  // does with earlier entries.
  for (int use = 0; use < 4; ++use) {
    DependencyList requirements;
    package.GetRequires(requirements);
    benchmark::DoNotOptimize(requirements.size());
  }
  for (int use = 0; use < 2; ++use) benchmark::DoNotOptimize(package.GetSize());
  std::vector<std::string> obsoletes;
  package.GetObsoletes(obsoletes);
}

// A fresh package pool of the bundle, so each round asks rpm again.
std::unique_ptr<PackageManager> LoadBundlePool() {
  auto pool = std::make_unique<PackageManager>();
  // The bundle directory is closed on return, while the pool lives on in the caller.
  const std::unique_ptr<si_dir> bundle = OpenBundle();
  pool->LoadFromDirectory(*bundle);
  return pool;
}

void BM_TransactionQueriesPerAttribute(benchmark::State& state) {
  Shared();
  CountingRunner counter;
  std::uint64_t rounds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<PackageManager> pool = LoadBundlePool();
    state.ResumeTiming();
    for (Package* package : pool->packages) AskAsTheTransactionDoes(*package);
    state.PauseTiming();
    if (pool->packages.size() != kPackages) state.SkipWithError("the bundle lacks packages");
    // Freed while the timer is paused, so that tearing down the packages is not charged to the
    // queries.
    pool.reset();
    state.ResumeTiming();
    ++rounds;
  }
  // The counter does not pause with the timer, so an rpm command started while the pool loads
  // would be part of this figure too.
  state.counters["rpm_per_round"] = static_cast<double>(counter.rpmRuns) / rounds;
}
BENCHMARK(BM_TransactionQueriesPerAttribute)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OneAllTagsQueryPerPackage(benchmark::State& state) {
  Shared();
  CountingRunner counter;
  std::uint64_t rounds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<PackageManager> pool = LoadBundlePool();
    state.ResumeTiming();
    for (Package* package : pool->packages) {
      // One process per package, so 20 of these a round. The square brackets make rpm repeat the
      // format for each entry of a list tag, and the single quotes keep the shell from touching
      // it.
      benchmark::DoNotOptimize(ReadCommandOutput(
          "rpm -qp " + ShellQuote(package->GetFilePath()) +
          " --queryformat '%{NAME}|%{VERSION}|%{RELEASE}|%{SUMMARY}|%{SIZE}|[%{REQUIRENAME};]|"
          "[%{OBSOLETENAME};]'"));
    }
    state.PauseTiming();
    pool.reset();
    state.ResumeTiming();
    ++rounds;
  }
  state.counters["rpm_per_round"] = static_cast<double>(counter.rpmRuns) / rounds;
}
BENCHMARK(BM_OneAllTagsQueryPerPackage)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
