/*
 * Splits a command line into tokens in one pass, with POSIX-style quoting in kTokenizePosix mode
 * and Windows backslash rules otherwise. Get classifies the character or escape at index_ and
 * moves past it; Run gathers these steps into tokens and hands over to ReadUntilQuote when a quote
 * opens. Both depend on quote_, which makes Get report blanks inside quotes as literals: ab"c d"e
 * is the single token "abc de".
 */
#include "core/cmdline/cmdline_tokenizer.h"

#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"

namespace {

constexpr const char* kSource = "core/common/cmdline_tokenizer";

enum class Class { kLiteral, kQuote, kSeparator, kEnd };

// For kQuote, ch is the quote character itself, which ReadUntilQuote adds to the token when a
// quote is doubled.
struct Step {
  Class cls;
  char16_t ch;
};

Common::Error Malformed(const Common::ErrorSite& site) {
  return Common::Error(Common::kMalformedCommandLine,
                       GetMessageStringW(MSG_FAILED_TO_PARSE_COMMAND_LINE), site);
}

class Tokenizer {
 public:
  Tokenizer(const char16_t* text, int mode) : text_(text != nullptr ? text : u""), mode_(mode) {}

  std::vector<Common::String> Run() {
    std::vector<Common::String> tokens;
    for (;;) {
      Step step = Get();
      while (step.cls == Class::kSeparator) step = Get();
      if (step.cls == Class::kEnd) return tokens;
      Common::String token;
      while (step.cls != Class::kSeparator && step.cls != Class::kEnd) {
        if (step.cls == Class::kLiteral) {
          token.push_back(step.ch);
        } else {
          // Adds nothing by itself for an empty pair, so "" still yields a token, an empty one.
          ReadUntilQuote(token);
        }
        step = Get();
      }
      tokens.push_back(std::move(token));
    }
  }

 private:
  enum Quote { kNone, kSingle, kDouble };

  static bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

  Step Literal(char16_t c, std::size_t consumed) {
    index_ += consumed;
    return {Class::kLiteral, c};
  }
  Step Quoted(char16_t c, Quote next) {
    ++index_;
    quote_ = next;
    return {Class::kQuote, c};
  }

  // One character (or escape sequence) of the text.
  Step Get() {
    const char16_t c = text_[index_];
    // The index stays on the terminator, so kEnd repeats. Run relies on this: the kEnd that closes
    // the last token is read again to leave the outer loop.
    if (c == 0) return {Class::kEnd, 0};
    if (IsBlank(c) && quote_ == kNone) {
      ++index_;
      return {Class::kSeparator, c};
    }
    if (c == u'"') {
      if (quote_ == kSingle) return Literal(c, 1);
      return Quoted(c, quote_ == kNone ? kDouble : kNone);
    }
    if (c == u'\'' && mode_ == kTokenizePosix && quote_ != kDouble) {
      return Quoted(c, quote_ == kNone ? kSingle : kNone);
    }
    if (c == u'\\') return mode_ == kTokenizePosix ? PosixBackslash() : WindowsBackslash();
    return Literal(c, 1);
  }

  Step PosixBackslash() {
    // The current character is a backslash, so this reads the terminator at worst.
    const char16_t next = text_[index_ + 1];
    switch (quote_) {
      case kNone:
        if (next == 0) throw Malformed(MV_SITE("Get"));
        return Literal(next, 2);
      case kDouble:
        if (next == u'"' || next == u'\\') return Literal(next, 2);
        return Literal(u'\\', 1);
      case kSingle:
        break;
    }
    return Literal(u'\\', 1);
  }

  // A run of backslashes matters only before a double quote: each pair gives one
  // backslash, and an odd one left makes the quote a literal.
  Step WindowsBackslash() {
    std::size_t run = 0;
    while (text_[index_ + run] == u'\\') ++run;
    if (text_[index_ + run] != u'"') return Literal(u'\\', 1);
    // One pair per call: for three backslashes and a quote, the first call gives a backslash and
    // leaves one, and the second gives a literal quote. With two, the quote is left for Get to
    // treat as a real one.
    if (run >= 2) return Literal(u'\\', 2);
    return Literal(u'"', 2);
  }

  void ReadUntilQuote(Common::String& token) {
    for (;;) {
      const Step step = Get();
      if (step.cls == Class::kEnd) throw Malformed(MV_SITE("ReadUntilQuote"));
      if (step.cls != Class::kQuote) {
        token.push_back(step.ch);
        continue;
      }
      // The closing quote. A quote right after it is kept and reopens the stretch.
      const std::size_t closed_at = index_;
      const Step after = Get();
      if (after.cls != Class::kQuote) {
        // Undoes the lookahead so that Run reads that character itself: in "a" b the blank must
        // still end the token.
        index_ = closed_at;
        quote_ = kNone;
        return;
      }
      token.push_back(after.ch);
    }
  }

  const char16_t* text_;
  int mode_;
  std::size_t index_ = 0;
  Quote quote_ = kNone;
};

}  // namespace

// The whole text is parsed before the enumerator is made, so a malformed line throws here and not
// during enumeration. Null text gives no tokens.
std::unique_ptr<Common::TokenEnumerator> TokenizeCommandLine(const char16_t* text, int mode) {
  return Common::CreateTokenEnumerator(Tokenizer(text, mode).Run());
}
