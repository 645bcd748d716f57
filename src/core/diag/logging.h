// The logging front: a printf-style facade with named channels, scoped loggers
// and a process-wide tracer record. Its back end is empty in this program: every
// call returns at once and no channel is ever enabled.
//
//   if (Logging::IsEnabled("curl", 2)) ...;          // always false
//   Logging::TracerRecord* t = Logging::GetTracer();
//   t->ReportError(t, "curl", 4, error);
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

namespace Common {
class Error;
}

namespace Logging {

// Filled at each logging site.
struct SourceSite {
  const char* file;
  const char* function;
  int line;
};

// The tracer interface behind the tracer record.
class Tracer {
 public:
  virtual ~Tracer() = default;
  virtual void ReportText(const char* channel, int level, const char* text) = 0;
  virtual void ReportTextW(const char* channel, int level, const char16_t* text) = 0;
  virtual void ReportError(const char* channel, int level, const Common::Error& error) = 0;
};

// The implementation of this program: it reports nothing.
class DummyTracer final : public Tracer {
 public:
  constexpr DummyTracer() = default;
  void ReportText(const char*, int, const char*) override {}
  void ReportTextW(const char*, int, const char16_t*) override {}
  void ReportError(const char*, int, const Common::Error&) override {}
};

// The process-wide tracer record, a table of plain entries shared with its users.
struct TracerRecord {
  void (*AddRef)(TracerRecord* self);
  void (*Release)(TracerRecord* self);
  void (*ReportText)(TracerRecord* self, const char* channel, int level, const char* text);
  void (*ReportTextW)(TracerRecord* self, const char* channel, int level, const char16_t* text);
  void (*ReportError)(TracerRecord* self, const char* channel, int level,
                      const Common::Error& error);
  char tag[4];                           // "trsb"
  std::atomic<std::int32_t> references;  // starts at 1
  Tracer* implementation;                // the process-wide DummyTracer; null after exit
  std::int32_t owns_implementation;      // deleted at exit only when non-zero
};

TracerRecord* GetTracer();

// Always false: no channel has an output.
bool IsEnabled(const char* channel, int level);

// A null format is reported as a failed check and ignored.
void LogPrintf(int level, const char* logger, const char* format, const SourceSite* site, ...)
    __attribute__((format(printf, 3, 5)));

// Back-end entries of the facade and its scoped loggers.
void LogMessageV(int level, const char* logger, const char* format, const SourceSite* site,
                 va_list args);
void LogMessage(const char* channel, int level);
void LogText(const char* text, int level);
void ScopeLogV(int level, const char* logger, const SourceSite* site, const char* format,
               va_list args);
void ScopeLeave(int level, const char* logger, const SourceSite* site);

}  // namespace Logging
