// The processor message formatter against ICU's MessageFormat on the same
// message with three typed arguments (a number, a byte size, a choice with a
// nested argument). The ratio counters compare the two in one run: above 1
// means ICU takes longer.
#include <benchmark/benchmark.h>
#include <unicode/msgfmt.h>

#include <chrono>
#include <memory>

#include "core/format/processor/processor_message_format.h"

namespace {

const char16_t kProcessorPattern[] =
    u"Copied {0,number} files ({1,size}), {2,choice,0#no errors|0<{2} errors}.";
// ICU has no byte sizes: the caller divides and writes the unit.
const char16_t kIcuPattern[] =
    u"Copied {0,number} files ({1,number,#,##0.###} KB), {2,choice,0#no errors|0<{2} errors}.";

bool PinLocale() {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  return U_SUCCESS(status);
}
const bool kPinned = PinLocale();

struct ProcessorMessage {
  std::unique_ptr<Processor::MessageFormat> format{Processor::CreateMessageFormat()};
  const Processor::String pattern{kProcessorPattern};
  const Processor::Variant arguments[3] = {Processor::Variant(1234u), Processor::Variant(1536.0),
                                           Processor::Variant(3u)};
  Processor::String out;
  const Processor::String& Run() {
    out.remove();
    format->Format(out, pattern, arguments, 3);
    return out;
  }
};

struct IcuMessage {
  UErrorCode status = U_ZERO_ERROR;
  icu::MessageFormat format{icu::UnicodeString(kIcuPattern), icu::Locale("en_US"), status};
  const icu::Formattable arguments[3] = {icu::Formattable(static_cast<int32_t>(1234)),
                                         icu::Formattable(1536.0 / 1024),
                                         icu::Formattable(static_cast<int32_t>(3))};
  icu::UnicodeString out;
  const icu::UnicodeString& Run() {
    out.remove();
    icu::FieldPosition ignore;
    UErrorCode run_status = U_ZERO_ERROR;
    format.format(arguments, 3, out, ignore, run_status);
    return out;
  }
};

void BM_ProcessorFormat(benchmark::State& state) {
  ProcessorMessage message;
  for (auto _ : state) benchmark::DoNotOptimize(message.Run());
}
BENCHMARK(BM_ProcessorFormat);

void BM_IcuMessageFormat(benchmark::State& state) {
  IcuMessage message;
  for (auto _ : state) benchmark::DoNotOptimize(message.Run());
}
BENCHMARK(BM_IcuMessageFormat);

// As the program's callers work: a formatter made for each message.
void BM_ProcessorCreateAndFormat(benchmark::State& state) {
  for (auto _ : state) {
    ProcessorMessage message;
    benchmark::DoNotOptimize(message.Run());
  }
}
BENCHMARK(BM_ProcessorCreateAndFormat);

void BM_IcuCreateAndFormat(benchmark::State& state) {
  for (auto _ : state) {
    IcuMessage message;
    benchmark::DoNotOptimize(message.Run());
  }
}
BENCHMARK(BM_IcuCreateAndFormat);

template <class Run>
double Nanoseconds(int rounds, Run&& run) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) run();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Both formatters timed alternately in the same run, for a ratio that the
// machine's noise affects alike.
void BM_FormatRatio(benchmark::State& state) {
  ProcessorMessage processor;
  IcuMessage icu;
  double processor_ns = 0;
  double icu_ns = 0;
  double processor_create_ns = 0;
  double icu_create_ns = 0;
  for (auto _ : state) {
    processor_ns += Nanoseconds(200, [&] { benchmark::DoNotOptimize(processor.Run()); });
    icu_ns += Nanoseconds(200, [&] { benchmark::DoNotOptimize(icu.Run()); });
    processor_create_ns +=
        Nanoseconds(20, [] { benchmark::DoNotOptimize(ProcessorMessage().Run()); });
    icu_create_ns += Nanoseconds(20, [] { benchmark::DoNotOptimize(IcuMessage().Run()); });
  }
  state.counters["icu_per_processor"] = icu_ns / processor_ns;
  state.counters["icu_per_processor_create"] = icu_create_ns / processor_create_ns;
}
BENCHMARK(BM_FormatRatio);

}  // namespace
