// The processor message formatter: the registry of named subformats and the
// policy through which the shared placeholder engine reads this family's
// patterns (atoi-style indexes, ICU-trimmed type names, the simple subformat
// as default).
#include "core/format/processor/processor_message_format.h"

#include <map>
#include <memory>

#include "core/diag/safe_assert.h"
#include "core/format/engine/pattern_engine.h"
#include "core/format/processor/processor_number_format.h"
#include "core/format/processor/processor_subformats.h"

namespace Processor {
namespace {

constexpr const char* kSource = "processor/format/form_msi";

bool IsCSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

// Reads like C's atoi: white space, one optional sign, then digits up to the first other
// character. "  -12px" gives -12; an empty field or one without digits gives 0.
std::int64_t AtoiField(const String& field) {
  std::int32_t i = 0;
  const std::int32_t length = field.length();
  while (i < length && IsCSpace(field.charAt(i))) ++i;
  bool negative = false;
  if (i < length && (field.charAt(i) == u'+' || field.charAt(i) == u'-')) {
    negative = field.charAt(i) == u'-';
    ++i;
  }
  std::int64_t value = 0;
  for (; i < length && field.charAt(i) >= u'0' && field.charAt(i) <= u'9'; ++i) {
    // Once the value reaches 2^40 further digits are skipped, not added, so it can't overflow or
    // change sign. Twenty nines stop at 9999999999999, still far above any argument count or text
    // length it is compared with.
    if (value < (std::int64_t{1} << 40)) value = value * 10 + (field.charAt(i) - u'0');
  }
  return negative ? -value : value;
}

namespace {

class MessageFormatImpl final : public MessageFormat {
 public:
  MessageFormatImpl();
  ~MessageFormatImpl() override;
  std::int32_t Format(String& out, const String& pattern, const Variant* arguments,
                      std::int32_t count) override;
  std::int32_t FormatToBuffer(char16_t* buffer, std::int32_t capacity, const char16_t* pattern,
                              std::int32_t pattern_length, const Variant* arguments,
                              std::int32_t count) override;
  // Enters the subformat; one registered under the same name is destroyed.
  void AddSubformat(const String& name, SubformatBase* subformat);

 private:
  friend struct ProcessorPolicy;
  std::map<String, std::unique_ptr<SubformatBase>> registry_;
  // Stays null until the first placeholder that needs the default rendering.
  std::unique_ptr<SubformatSimple> simple_;
};

// The hooks through which FormatEngine::Expand picks arguments and renders them. It refers to the
// formatter without owning it, so it must not outlive it; Format makes one on the stack for each
// call.
struct ProcessorPolicy {
  using Text = String;
  using Argument = Variant;

  MessageFormatImpl& format;

  std::int64_t ResolveIndex(const String& field, std::int64_t count) const {
    if (field.isEmpty()) MV_SAFE_ASSERT_AT("!segments[SEGMENT_ARGUMENT].empty()", kSource);
    // A field without digits, such as "x", reads as 0 and picks the first argument. Negative
    // indexes and those not below count become -1: with two arguments "1" is the last valid index
    // and "2" gives -1.
    const std::int64_t index = AtoiField(field);
    return index >= 0 && index < count ? index : -1;
  }

  void FormatDefault(const Variant& argument, String& out, Segments& segments) const {
    if (format.simple_ == nullptr) format.simple_ = std::make_unique<SubformatSimple>();
    format.simple_->Format(argument, out, segments);
  }

  void FormatNamed(const Variant& argument, String& out, Segments& segments) const {
    // The name is trimmed in place before the lookup, so " number " finds "number". The match is
    // otherwise exact, including case.
    segments[SEGMENT_TYPE].trim();
    const auto found = format.registry_.find(segments[SEGMENT_TYPE]);
    if (found == format.registry_.end()) {
      // An unknown name adds nothing to `out`.
      MV_SAFE_ASSERT_AT("false", kSource);
      return;
    }
    found->second->Format(argument, out, segments);
  }
};

// The registry takes over each new object. Names here are the type names patterns may use, so
// renaming one breaks the catalogue texts that use it; the three date names share one class and
// differ only in the kind.
MessageFormatImpl::MessageFormatImpl() {
  AddSubformat(u"number", new SubformatNumber());
  AddSubformat(u"date", new SubformatDate(DateFormatICU::kDate));
  AddSubformat(u"time", new SubformatDate(DateFormatICU::kTime));
  AddSubformat(u"date_time", new SubformatDate(DateFormatICU::kDateTime));
  AddSubformat(u"choice", new SubformatChoice());
  AddSubformat(u"concord", new SubformatConcord());
  AddSubformat(u"error", new SubformatError());
  AddSubformat(u"size", new SubformatSize());
  AddSubformat(u"ellipsis", new SubformatEllipsis());
  AddSubformat(u"path_ellipsis", new SubformatPathEllipsis());
  AddSubformat(u"time_span", new SubformatTimeSpan());
}

// Destroys the named subformats before the default one; the implicit order, the reverse of the
// declarations, would be the opposite.
MessageFormatImpl::~MessageFormatImpl() {
  registry_.clear();
  simple_.reset();
}

void MessageFormatImpl::AddSubformat(const String& name, SubformatBase* subformat) {
  // The entry is created when the name is new. The subformat must not be null, because FormatNamed
  // calls whatever entry it finds without a test.
  registry_[name].reset(subformat);
}

std::int32_t MessageFormatImpl::Format(String& out, const String& pattern, const Variant* arguments,
                                       std::int32_t count) {
  ProcessorPolicy policy{*this};
  FormatEngine::Expand(policy, out, pattern, arguments, count);
  return out.length();
}

std::int32_t MessageFormatImpl::FormatToBuffer(char16_t* buffer, std::int32_t capacity,
                                               const char16_t* pattern, std::int32_t pattern_length,
                                               const Variant* arguments, std::int32_t count) {
  // Expands into a local string first, because whether the text fits is known only at its full
  // length; a caller can learn that length from a first call and then supply a large enough
  // buffer.
  String text;
  Format(text, String(pattern, pattern_length), arguments, count);
  return ExtractToBuffer(text, buffer, capacity);
}

}  // namespace

MessageFormat::~MessageFormat() = default;
SubformatBase::~SubformatBase() = default;

MessageFormat* CreateMessageFormat() { return new MessageFormatImpl(); }

String FormatMessage(const String& pattern, const Variant* arguments, std::int32_t count) {
  // Every call builds and destroys a whole registry, so code that formats many messages does
  // better to keep one MessageFormat.
  std::unique_ptr<MessageFormat> format(CreateMessageFormat());
  String out;
  format->Format(out, pattern, arguments, count);
  return out;
}

}  // namespace Processor
