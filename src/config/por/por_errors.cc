/*
 * Builds the library's errors along one path: MessageText fills in a catalogue message, and
 * MakeError joins it with a code and a raising site. The type-mismatch functions sit on top,
 * turning two kind indices into names and logging the call stack. A caller can take the mismatch
 * as a plain error or have it thrown as a ModuleError.
 */
#include "config/por/por_errors.h"

#include <string>
#include <vector>

#include "config/por/por_errors_impl.h"
#include "config/por/por_kinds.h"
#include "core/catalogue/message_ids.h"
#include "core/diag/safe_assert.h"
#include "core/diag/trace.h"
#include "core/text/format_string.h"
#include "core/text/utf.h"

namespace Por::Util::Detail {
namespace {

constexpr const char* kSource = "enterprise/common/por/types_mismatch";
constexpr int kStackFrames = 32;
constexpr int kStackTraceLevel = 2;

// Copies each byte to one code unit without decoding UTF-8, so it suits ASCII only, such as kind
// names and decimal numbers; the stack lines go through Utf8ToUtf16 instead.
Common::String Widen(const std::string& text) { return Common::String(text.begin(), text.end()); }

bool TraceFrame(int frame, const char* line, void*) {
  Common::String text;
  Utf8ToUtf16(text, line, kNoLimit);
  const Common::String entry =
      FormatString(u"Stack frame {0}: '{1}'", {Widen(std::to_string(frame)), text});
  TraceText(kStackTraceLevel, 0, 0, entry.c_str());
  return true;  // every frame, to the last
}

void TraceStack(const char16_t* from) {
  const Common::String head = FormatString(u"Stack logging from '{0}'", {from});
  TraceText(kStackTraceLevel, 0, 0, head.c_str());
  WalkStackTrace(StackWalker{kStackFrames, &TraceFrame, nullptr});
}

}  // namespace

// The stack is logged while the error is being made, so an error that is returned and never thrown
// leaves its trace too.
Common::Error MakeTypeMismatchError(int expected, int actual) {
  TraceStack(u"Por::Util::Detail::MakeTypeMismatchError");
  return Por::Detail::MakeError(kTypeMismatchError, MSG_POR_TYPE_MISMATCH,
                                {Widen(KindName(expected)), Widen(KindName(actual))},
                                MV_SITE("MakeTypeMismatchError"), true);
}

void ThrowTypeMismatch(int expected, int actual) {
  throw ModuleError(MakeTypeMismatchError(expected, actual));
}

}  // namespace Por::Util::Detail

namespace Por::Detail {

Common::String MessageText(MessageId message, std::initializer_list<Common::String> arguments) {
  const char16_t* text = GetMessageStringW(message);
  // A null message becomes an empty format, so the error keeps its code and site and only lacks
  // text.
  return FormatString(text != nullptr ? text : u"", std::vector<Common::String>(arguments));
}

Common::Error MakeError(std::uint32_t code, MessageId message,
                        std::initializer_list<Common::String> arguments,
                        const Common::ErrorSite& site, bool with_trace_level) {
  const Common::String text = MessageText(message, arguments);
  if (with_trace_level) {
    return Common::Error(code, text.c_str(), {Common::ErrorParam::Number("TraceLevel", 1)}, site);
  }
  return Common::Error(code, text.c_str(), site);
}

}  // namespace Por::Detail
