/*
 * Supplies the dialect table for the shared template formatter and a constructor that checks the
 * pattern before the base class receives it.
 */
#include "core/format/template/markup.h"

#include <stdexcept>

#include "core/catalogue/message_ids.h"

namespace Fdisk {
namespace {

Common::String RequiredPattern(const char16_t* pattern) {
  if (pattern == nullptr) throw std::logic_error("Fdisk::Markup: null pattern");
  return pattern;
}

}  // namespace

const TemplateFormat::Dialect kMarkupDialect = {
    "core/fdisk/ver2/markup/markup/markup",
    true,
    {MSG_MARKUP_UNIT_BYTES, MSG_MARKUP_UNIT_KB, MSG_MARKUP_UNIT_MB, MSG_MARKUP_UNIT_GB,
     MSG_MARKUP_UNIT_TB}};

SubformatBase::~SubformatBase() = default;

// The check runs while the base argument is evaluated, so a throw leaves no half-built formatter.
Markup::Markup(const char16_t* pattern) : Formatter(RequiredPattern(pattern)) {}

}  // namespace Fdisk
