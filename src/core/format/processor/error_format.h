// The processor library's text block of a Common::Error chain: message, code,
// every named parameter, the raising site, then the same block for each
// reason. Used for "{0}" with an error argument and by the "error" subformat.
//
//   Processor::String block = Processor::ErrorFullText(error);
//   // "Cannot open.\n\n    Error code: 0x40007\n    path = \"/tmp/a\",\n    ..."
#pragma once

#include <cstdint>

#include "core/error/error.h"
#include "core/processor/processor_string.h"

namespace Processor {

class ErrorFormat {
 public:
  // Sets `out` to ErrorFullText(error); answers its length.
  virtual std::int32_t Format(String& out, const Common::Error& error) = 0;
  virtual ~ErrorFormat();
};

class ErrorFormatImpl final : public ErrorFormat {
 public:
  std::int32_t Format(String& out, const Common::Error& error) override;
};

// The head record's text, or for a file-layer code without text the
// catalogue's text of the code; empty without a head record.
String ErrorMessageText(const Common::Error& error);
// The message, an empty line and "    Error code: 0x..." (upper-case hex).
String ErrorHeaderText(const Common::Error& error);
// The parameter's value: a wide or narrow text (in quotation marks when
// `quoted`), otherwise the number as "2 (0x2)".
String ErrorParameterText(const Common::Error& error, const char* name, bool quoted);
// Header, parameters, site line, then each reason's block.
String ErrorFullText(const Common::Error& error);

}  // namespace Processor
