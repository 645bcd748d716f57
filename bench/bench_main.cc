#include <benchmark/benchmark.h>

#include <cerrno>

#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "core/text/narrow_copy.h"

static void BM_NarrowCopy(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(NarrowCopy(u"1234567890"));
}
BENCHMARK(BM_NarrowCopy);

// The lookup is on every error path: it must stay two loads and two additions.
static void BM_CatalogueLookup(benchmark::State& state) {
  MessageId id = MSG_FAILED_TO_PARSE_COMMAND_LINE;
  for (auto _ : state) {
    benchmark::DoNotOptimize(id);
    benchmark::DoNotOptimize(GetMessageString(id));
  }
}
BENCHMARK(BM_CatalogueLookup);

// An error with a catalogue message, a parameter and an errno reason, rendered
// as text: the cost of one reported failure.
static void BM_ErrorChainMakeAndText(benchmark::State& state) {
  for (auto _ : state) {
    Common::Error error(0x40001, GetMessageStringW(MSG_READ_FILE_ERROR),
                        {Common::ErrorParam::Narrow("path", "/var/lib/bench/file")},
                        MV_ERROR_SITE("BM_ErrorChainMakeAndText"));
    Common::AddPosixError(error, ENOENT);
    benchmark::DoNotOptimize(error.GetText());
  }
}
BENCHMARK(BM_ErrorChainMakeAndText);

BENCHMARK_MAIN();
