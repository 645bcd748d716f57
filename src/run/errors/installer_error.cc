/*
 * Gives each error its one finished message in a fixed-size shared buffer and writes it to the
 * trace log while formatting. The plain formatting calls meet in FormatV, while InternalError
 * composes its own text behind a location prefix. The Raise functions format a FatalError first
 * and then throw it.
 */
#include "run/errors/installer_error.h"

#include <cstdio>
#include <cstring>

#include "core/diag/safe_assert.h"
#include "run/display/local_text.h"
#include "run/log/trace_log.h"

namespace {

// The unit the duplicate-format assertion names.
constexpr const char* kErrorUnit =
    "products/vaultkit/install/msi/linux_install/mvsetup_utils/error";

}  // namespace

Error::~Error() = default;

// Only reports: the callers carry on and replace the message.
void Error::CheckNotFormatted() const {
  if (descr_ != nullptr) MV_SAFE_ASSERT_AT("descr == 0", kErrorUnit);
}

std::shared_ptr<char[]> Error::NewBuffer() {
  std::shared_ptr<char[]> buffer(new char[kMessageCapacity]);
  buffer[0] = '\0';
  return buffer;
}

void Error::FormatV(const char* format, std::va_list args) {
  CheckNotFormatted();
  std::shared_ptr<char[]> buffer = NewBuffer();
  // Logging consumes an argument list, so it gets a copy and `args` stays fresh for vsnprintf
  // below.
  std::va_list log_args;
  va_copy(log_args, args);
  TraceLog::PrintV(0, format, log_args);
  va_end(log_args);
  std::vsnprintf(buffer.get(), kMessageCapacity, format, args);
  // Replaced last, so an argument may still point into the previous message while the new one is
  // written.
  descr_ = std::move(buffer);
}

void Error::Format(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void Error::FormatMessageId(const char16_t* text, ...) {
  const char* format = text != nullptr ? LocalText(text, 0) : "";
  // Descr() then gives an empty string, not null.
  if (*format == '\0') {
    CheckNotFormatted();
    descr_ = NewBuffer();
    return;
  }
  std::va_list args;
  va_start(args, text);
  FormatV(format, args);
  va_end(args);
}

void InternalError::Format(const char* format, ...) {
  CheckNotFormatted();
  std::shared_ptr<char[]> buffer = NewBuffer();
  int prefix = std::snprintf(buffer.get(), kMessageCapacity,
                             "Internal error at %s:%i: ", file_ != nullptr ? file_ : "", line_);
  if (prefix < 0) prefix = 0;
  // snprintf returns the untruncated length. A prefix of 30 leaves 4066 bytes for the text; one of
  // 5000 is capped at 4095, leaving one byte for the NUL.
  const std::size_t used =
      static_cast<std::size_t>(prefix) < kMessageCapacity ? prefix : kMessageCapacity - 1;
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(buffer.get() + used, kMessageCapacity - used, format, args);
  va_end(args);
  descr_ = std::move(buffer);
  // Passed through "%s" because the finished text may contain percent signs.
  TraceLog::Error("%s", descr_.get());
}

void RaiseFatalError(const char* format, ...) {
  FatalError error;
  std::va_list args;
  va_start(args, format);
  error.FormatV(format, args);
  va_end(args);
  throw error;
}

void RaiseFatalMessage(const char16_t* text, ...) {
  FatalError error;
  const char* format = text != nullptr ? LocalText(text, 0) : "";
  if (*format == '\0') {
    // The format is empty here, so FormatMessageId takes its own empty branch and needs no further
    // arguments.
    error.FormatMessageId(text);
    throw error;
  }
  std::va_list args;
  va_start(args, text);
  error.FormatV(format, args);
  va_end(args);
  throw error;
}
