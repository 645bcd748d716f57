#include "core/diag/logging.h"

#include "core/diag/safe_assert.h"

namespace Logging {
namespace {

// Where the facade's checks say they come from.
constexpr const char* kFacadeFile = "ext/include/logging/log";

DummyTracer g_dummy_tracer;

void RecordAddRef(TracerRecord* self) { self->references.fetch_add(1, std::memory_order_relaxed); }

void RecordRelease(TracerRecord* self) { self->references.fetch_sub(1, std::memory_order_acq_rel); }

void RecordReportText(TracerRecord* self, const char* channel, int level, const char* text) {
  if (self->implementation != nullptr) self->implementation->ReportText(channel, level, text);
}

void RecordReportTextW(TracerRecord* self, const char* channel, int level, const char16_t* text) {
  if (self->implementation != nullptr) self->implementation->ReportTextW(channel, level, text);
}

void RecordReportError(TracerRecord* self, const char* channel, int level,
                       const Common::Error& error) {
  if (self->implementation != nullptr) self->implementation->ReportError(channel, level, error);
}

// Filled before any dynamic initialiser runs, so that users in other start-up
// code find it complete.
TracerRecord g_tracer_record{&RecordAddRef,
                             &RecordRelease,
                             &RecordReportText,
                             &RecordReportTextW,
                             &RecordReportError,
                             {'t', 'r', 's', 'b'},
                             {1},
                             &g_dummy_tracer,
                             0};

// Releases the implementation at exit; later reports find none and do nothing.
struct TracerRecordReleaser {
  ~TracerRecordReleaser() {
    Tracer* implementation = g_tracer_record.implementation;
    g_tracer_record.implementation = nullptr;
    if (g_tracer_record.owns_implementation != 0) delete implementation;
  }
} g_tracer_record_releaser;

}  // namespace

TracerRecord* GetTracer() { return &g_tracer_record; }

bool IsEnabled(const char*, int) { return false; }

void LogPrintf(int level, const char* logger, const char* format, const SourceSite* site, ...) {
  if (format == nullptr) {
    SafeAssertFailed("format", kFacadeFile, __LINE__);
    return;
  }
  va_list args;
  va_start(args, site);
  LogMessageV(level, logger, format, site, args);
  va_end(args);
}

void LogMessageV(int, const char*, const char*, const SourceSite*, va_list) {}
void LogMessage(const char*, int) {}
void LogText(const char*, int) {}
void ScopeLogV(int, const char*, const SourceSite*, const char*, va_list) {}
void ScopeLeave(int, const char*, const SourceSite*) {}

}  // namespace Logging
