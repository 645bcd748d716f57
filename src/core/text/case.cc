/*
 * Upper-cases UTF-16 text in an ICU string and copies it back only when ICU succeeded.
 */
#include "core/text/case.h"

#include <unicode/unistr.h>

bool ToUpperCase(Common::String& text) {
  icu::UnicodeString converted(text.data(), static_cast<int32_t>(text.size()));
  converted.toUpper();
  if (converted.isBogus()) return false;
  text.assign(converted.getBuffer(), static_cast<std::size_t>(converted.length()));
  return true;
}
