#include <benchmark/benchmark.h>

#include "core/text/narrow_copy.h"

static void BM_NarrowCopy(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(NarrowCopy(u"1234567890"));
}
BENCHMARK(BM_NarrowCopy);

BENCHMARK_MAIN();
