// How the value library makes its errors: a catalogue message with its "{N}" filled in,
// at a raising site of one of the library's sources.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/catalogue/catalogue.h"
#include "core/error/error.h"
#include "core/text/common_string.h"

namespace Por::Detail {

// The site of a fixed line of a source.
inline Common::ErrorSite SiteAt(const char* source, const char* function, std::uint32_t line) {
  return Common::ErrorSite{Common::SiteFileBase(source) + line, source, function, line};
}

// The message with its placeholders replaced (empty text without a catalogue).
Common::String MessageText(MessageId message, std::initializer_list<Common::String> arguments);

// An error with that text; `with_trace_level` adds the parameter TraceLevel = 1.
Common::Error MakeError(std::uint32_t code, MessageId message,
                        std::initializer_list<Common::String> arguments,
                        const Common::ErrorSite& site, bool with_trace_level = false);

}  // namespace Por::Detail
