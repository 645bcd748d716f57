// The stateless formatter objects of the TextFormat family: the error block
// of a Common::Error chain, the text of a GUID and a duration in
// milliseconds as hours:minutes:seconds.
//
//   std::unique_ptr<TextFormat::ErrorFormat> errors(TextFormat::CreateErrorFormat());
//   Common::String block = errors->Format(error);
//   // "Cannot read.\n    Error: 0x40001\n    code = 5 (0x5),\n    $module = \"...\"\n    ..."
#pragma once

#include <cstdint>

#include "core/crypto/guid.h"
#include "core/error/error.h"
#include "core/text/common_string.h"

namespace TextFormat {

class ErrorFormat {
 public:
  virtual ~ErrorFormat();
  // The message; "Error: 0x" and the code; each parameter; the raising
  // site (function, file and line, or "Tag: 0x" and the site id); then the
  // block of each cause whose code is not 0, after a line feed.
  virtual Common::String Format(const Common::Error& error) = 0;
};

class GuidFormat {
 public:
  virtual ~GuidFormat();
  // 36 upper-case characters in groups 8-4-4-4-12.
  virtual Common::String Format(const Common::Guid& guid) = 0;
};

class TimeSpanFormat {
 public:
  virtual ~TimeSpanFormat();
  // "1:2:3" for 3,723,000 ms (hours never reduced), with ".004" after it
  // when `with_milliseconds`.
  virtual Common::String Format(std::uint32_t milliseconds, bool with_milliseconds) = 0;
};

// Each caller owns the new formatter.
ErrorFormat* CreateErrorFormat();
GuidFormat* CreateGuidFormat();
TimeSpanFormat* CreateTimeSpanFormat();

}  // namespace TextFormat
