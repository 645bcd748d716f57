// The one-argument template formatter, one design behind InstSupp::StringFormat
// and Fdisk::Markup: each Format call fills the '{index,type,style}'
// placeholders of the current argument index with one text argument and
// rewrites the pattern in place; the caller then moves to the next index.
// Subformats "simple", "choice", "bytesize" and "currency" are registered.
// A build of it chooses its subformat base and a Dialect (what the two
// builds write differently).
//
//   InstSupp::StringFormat format(u"{0} of {1,bytesize,2}");
//   format.Format(u"disk");  format.NextArgument();
//   format.Format(u"1536");  format.NextArgument();
//   format.Pattern() == u"disk of 1.5 KB"
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "core/catalogue/catalogue.h"
#include "core/diag/safe_assert.h"
#include "core/format/engine/pattern_engine.h"
#include "core/text/common_string.h"

namespace TemplateFormat {

struct Dialect {
  const char* source;  // the source name of its failed checks
  // "bytesize" numbers: true "%f" (six fraction digits before the cut),
  // false "%.16g"; true also widens them and the decimal point byte by
  // byte, where false converts them from UTF-8.
  bool fixed_point;
  MessageId unit_messages[5];  // bytes, KB, MB, GB, TB
};

// The texts of the subformats; `style` is the placeholder's third field.
using SubformatText = Common::String (*)(const Dialect& dialect, const Common::String& argument,
                                         const Common::String& style);
Common::String SimpleText(const Dialect& dialect, const Common::String& argument,
                          const Common::String& style);
Common::String ChoiceText(const Dialect& dialect, const Common::String& argument,
                          const Common::String& style);
Common::String BytesizeText(const Dialect& dialect, const Common::String& argument,
                            const Common::String& style);
Common::String CurrencyText(const Dialect& dialect, const Common::String& argument,
                            const Common::String& style);
// True when the field reads as a number whose low 32 bits equal `index`.
bool IndexMatches(const Common::String& field, std::int32_t index);

// A subformat of a build: its text function over the build's dialect.
template <class Base, const Dialect& D, SubformatText Text>
class Subformat final : public Base {
 public:
  void Format(const Common::String& argument, Common::String& result,
              const Common::String& style) override {
    result = Text(D, argument, style);
  }
};

template <class Base, const Dialect& D>
using Simple = Subformat<Base, D, SimpleText>;
template <class Base, const Dialect& D>
using Choice = Subformat<Base, D, ChoiceText>;
template <class Base, const Dialect& D>
using Bytesize = Subformat<Base, D, BytesizeText>;
template <class Base, const Dialect& D>
using Currency = Subformat<Base, D, CurrencyText>;

template <class Base, const Dialect& D>
class Formatter {
 public:
  explicit Formatter(Common::String pattern) : pattern_(std::move(pattern)) {
    AddSubformat(u"simple", new Simple<Base, D>());
    AddSubformat(u"choice", new Choice<Base, D>());
    AddSubformat(u"bytesize", new Bytesize<Base, D>());
    AddSubformat(u"currency", new Currency<Base, D>());
  }
  Formatter(const Formatter&) = delete;
  Formatter& operator=(const Formatter&) = delete;

  // Takes ownership; a subformat registered under the name is destroyed.
  void AddSubformat(const Common::String& name, Base* subformat) {
    registry_[name].reset(subformat);
  }

  // Replaces every placeholder of the current argument index. A type that
  // is not registered, or a placeholder the pattern ends in, is a failed
  // check; the replacements made before it stay.
  void Format(const Common::String& argument) {
    Policy policy{*this};
    FormatEngine::Rewrite(policy, pattern_, argument_index_, argument);
  }

  // After the last Format, the result.
  const Common::String& Pattern() const { return pattern_; }

  std::int32_t ArgumentIndex() const { return argument_index_; }
  void SetArgumentIndex(std::int32_t index) { argument_index_ = index; }
  void NextArgument() { ++argument_index_; }

 private:
  struct Policy {
    using Argument = Common::String;
    Formatter& formatter;

    bool IndexMatches(const Common::String& field, std::int32_t index) const {
      return TemplateFormat::IndexMatches(field, index);
    }
    void FormatNamed(const Common::String& type, const Common::String& argument,
                     Common::String& result, const Common::String& style) const {
      const auto found = formatter.registry_.find(type);
      if (found == formatter.registry_.end()) {
        MV_SAFE_ASSERT_AT("false", D.source);
        return;
      }
      found->second->Format(argument, result, style);
    }
    void ReportUnclosedType() const { MV_SAFE_ASSERT_AT("position < pattern.size()", D.source); }
  };

  Common::String pattern_;
  std::map<Common::String, std::unique_ptr<Base>> registry_;
  std::int32_t argument_index_ = 0;
};

}  // namespace TemplateFormat
