// The TextFormat formatter: the registry of its named subformats and the
// policy through which the shared placeholder engine reads this family's
// patterns (indexes by ParseNumber, blank-trimmed type names, the simple
// subformat as default).
#include <map>

#include "core/diag/safe_assert.h"
#include "core/format/engine/pattern_engine.h"
#include "core/format/text/text_subformats.h"
#include "core/text/parse.h"

namespace TextFormat {
namespace {

constexpr const char* kSource = "text_format/message_format";

// The subformats are members and the registry holds plain pointers to them, so the pointers are
// valid only as long as this object, and a copy's registry would still point into the original.
class MessageFormatImpl final : public MessageFormat {
 public:
  MessageFormatImpl();
  ~MessageFormatImpl() override { registry_.clear(); }
  Common::String Format(const Common::String& pattern, const Argument* arguments,
                        std::uint32_t count) override;

 private:
  friend struct TextFormatPolicy;

  // Has no name in the registry; it is reached only through FormatDefault, so a placeholder that
  // names "simple" is a failed check.
  SimpleSubformat simple_;
  NumberSubformat number_;
  // Date, time and both together share one class and differ only in the number given here.
  TimeSubformat date_{0};
  TimeSubformat time_{1};
  TimeSubformat date_time_{2};
  ChoiceSubformat choice_;
  ConcordSubformat concord_;
  SizeSubformat size_;
  EllipsisSubformat ellipsis_;
  PathEllipsisSubformat path_ellipsis_;
  ErrorSubformat error_;
  TimeSpanSubformat time_span_;
  // Names compared unit by unit as unsigned 16-bit values; not owning.
  std::map<Common::String, Subformat*> registry_;
};

struct TextFormatPolicy {
  using Text = Common::String;
  using Argument = TextFormat::Argument;

  MessageFormatImpl& format;

  std::int64_t ResolveIndex(const Common::String& field, std::int64_t count) const {
    std::uint64_t index = 0;
    // The comparison is unsigned, so a huge index cannot turn negative and pass. With two
    // arguments "1" resolves to 1, while "2" is a failed check and gives -1.
    if (!ParseNumber(index, field.c_str(), 10) || index >= static_cast<std::uint64_t>(count)) {
      MV_SAFE_ASSERT_AT("false", kSource);
      return -1;
    }
    return static_cast<std::int64_t>(index);
  }

  void FormatDefault(const Argument& argument, Common::String& out, Parts& parts) const {
    format.simple_.Format(out, argument, parts);
  }

  void FormatNamed(const Argument& argument, Common::String& out, Parts& parts) const {
    // Trimmed in place, so " size " finds "size" and the subformat sees the trimmed name too. Case
    // is not folded: "Size" is not found and adds no text.
    FormatEngine::TrimBlanks(parts[kTypePart]);
    const auto found = format.registry_.find(parts[kTypePart]);
    if (found == format.registry_.end()) {
      MV_SAFE_ASSERT_AT("false", kSource);
      return;
    }
    found->second->Format(out, argument, parts);
  }
};

// The registry is declared after the subformats, so they are already constructed when their
// addresses are stored.
MessageFormatImpl::MessageFormatImpl()
    : registry_{{u"number", &number_},
                {u"date", &date_},
                {u"time", &time_},
                {u"date_time", &date_time_},
                {u"choice", &choice_},
                {u"concord", &concord_},
                {u"size", &size_},
                {u"ellipsis", &ellipsis_},
                {u"path_ellipsis", &path_ellipsis_},
                {u"error", &error_},
                {u"time_span", &time_span_}} {}

Common::String MessageFormatImpl::Format(const Common::String& pattern, const Argument* arguments,
                                         std::uint32_t count) {
  TextFormatPolicy policy{*this};
  Common::String out;
  // A null array counts as no arguments whatever `count` says, so ResolveIndex rejects each index
  // before an argument could be read.
  FormatEngine::Expand(policy, out, pattern, arguments, arguments != nullptr ? count : 0);
  return out;
}

}  // namespace

MessageFormat::~MessageFormat() = default;

MessageFormat* CreateMessageFormat() { return new MessageFormatImpl(); }

}  // namespace TextFormat
