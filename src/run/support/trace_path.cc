/*
 * Logs PATH under the caller's label, with "EMPTY" in place of null pointers, which %s cannot
 * take.
 */
#include "run/support/trace_path.h"

#include <cstdlib>

#include "run/log/trace_log.h"

void TracePath(const char* label) {
  const char* path = std::getenv("PATH");
  TraceLog::Info("%s:Trace PATH, PATH=%s", label != nullptr ? label : "EMPTY",
                 path != nullptr ? path : "EMPTY");
}
