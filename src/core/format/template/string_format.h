// InstSupp::StringFormat: the one-argument template formatter of the
// agent-core and enrollment-token clients, which add their arguments one at
// a time as UTF-8 text (numbers already turned into decimal text).
//
//   InstSupp::StringFormat format(u"Connect to {0} ({1,bytesize,2})");
//   format.AddArgument("srv");
//   format.AddArgument("1536");
//   format.Pattern() == u"Connect to srv (1.5 KB)"
#pragma once

#include "core/format/template/template_formatter.h"

namespace InstSupp {

class SubformatBase {
 public:
  virtual ~SubformatBase();
  // Sets the empty `result` to the replacement of a placeholder.
  virtual void Format(const Common::String& argument, Common::String& result,
                      const Common::String& style) = 0;
};

extern const TemplateFormat::Dialect kStringFormatDialect;

using SubformatSimple = TemplateFormat::Simple<SubformatBase, kStringFormatDialect>;
using SubformatChoice = TemplateFormat::Choice<SubformatBase, kStringFormatDialect>;
using SubformatBytesize = TemplateFormat::Bytesize<SubformatBase, kStringFormatDialect>;
using SubformatCurrency = TemplateFormat::Currency<SubformatBase, kStringFormatDialect>;

class StringFormat : public TemplateFormat::Formatter<SubformatBase, kStringFormatDialect> {
 public:
  // A null pattern is a failed check and counts as empty.
  explicit StringFormat(const char16_t* pattern);
  // Converts the UTF-8 text (null: empty), formats it at the current index
  // and moves to the next one.
  void AddArgument(const char* utf8);
};

}  // namespace InstSupp
