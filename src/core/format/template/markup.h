// Fdisk::Markup: the one-argument template formatter of the kernel-module
// signing code; InstSupp::StringFormat's twin, but its "bytesize" writes
// fixed six fraction digits before the cut ("1.50 KB" for 1536 with 2).
//
//   Fdisk::Markup markup(u"{0,bytesize,2}");
//   markup.Format(u"1536");
//   markup.Pattern() == u"1.50 KB"
#pragma once

#include "core/format/template/template_formatter.h"

namespace Fdisk {

class SubformatBase {
 public:
  // Sets the empty `result` to the replacement of a placeholder.
  virtual void Format(const Common::String& argument, Common::String& result,
                      const Common::String& style) = 0;
  virtual ~SubformatBase();
};

extern const TemplateFormat::Dialect kMarkupDialect;

using SubformatSimple = TemplateFormat::Simple<SubformatBase, kMarkupDialect>;
using SubformatChoice = TemplateFormat::Choice<SubformatBase, kMarkupDialect>;
using SubformatBytesize = TemplateFormat::Bytesize<SubformatBase, kMarkupDialect>;
using SubformatCurrency = TemplateFormat::Currency<SubformatBase, kMarkupDialect>;

class Markup : public TemplateFormat::Formatter<SubformatBase, kMarkupDialect> {
 public:
  // A null pattern throws std::logic_error.
  explicit Markup(const char16_t* pattern);
};

}  // namespace Fdisk
