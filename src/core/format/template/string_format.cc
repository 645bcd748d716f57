/*
 * Sets up the shared template formatter with its own dialect and feeds it UTF-8 arguments in turn.
 * A null pattern raises an assertion and then counts as empty.
 */
#include "core/format/template/string_format.h"

#include "core/catalogue/message_ids.h"
#include "core/text/utf.h"

namespace InstSupp {
namespace {

constexpr const char* kSource = "inst_supp/common/impl/string_format";

Common::String CheckedPattern(const char16_t* pattern) {
  if (pattern != nullptr) return pattern;
  MV_SAFE_ASSERT_AT("pattern != nullptr", kSource);
  return Common::String();
}

}  // namespace

const TemplateFormat::Dialect kStringFormatDialect = {
    kSource,
    false,
    {MSG_STRING_FORMAT_UNIT_BYTES, MSG_STRING_FORMAT_UNIT_KB, MSG_STRING_FORMAT_UNIT_MB,
     MSG_STRING_FORMAT_UNIT_GB, MSG_STRING_FORMAT_UNIT_TB}};

SubformatBase::~SubformatBase() = default;

StringFormat::StringFormat(const char16_t* pattern) : Formatter(CheckedPattern(pattern)) {}

void StringFormat::AddArgument(const char* utf8) {
  Common::String argument;
  // A null argument is formatted as empty text and still advances the count, so later arguments
  // keep their numbers.
  if (utf8 != nullptr) Utf8ToUtf16(argument, utf8, kNoLimit);
  Format(argument);
  NextArgument();
}

}  // namespace InstSupp
