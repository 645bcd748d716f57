// Quoting of outside values for shell command lines, checked against bash itself.
#include "files/linux/shell_quote.h"

#include <gtest/gtest.h>

#include <string>

#include "files/process/linux_process.h"

namespace {

struct QuoteCase {
  std::string value;
  std::string quoted;
};

// Inside single quotes the shell takes everything literally except the quote itself. That one is
// written as close, escaped quote, reopen: it's becomes 'it'\''s'. An empty value still needs ''
// to remain a word.
const QuoteCase kCases[] = {
    {"", "''"},
    {"plain", "'plain'"},
    {"two words", "'two words'"},
    {"it's", "'it'\\''s'"},
    {"'", "''\\'''"},
    {"$(touch /tmp/x) `id` $HOME", "'$(touch /tmp/x) `id` $HOME'"},
    {"a;b|c&d>e<f", "'a;b|c&d>e<f'"},
    {"line\nbreak", "'line\nbreak'"},
    {"back\\slash \"dq\"", "'back\\slash \"dq\"'"},
    {"*?[a]~", "'*?[a]~'"},
    {"-rf", "'-rf'"},
};

TEST(ShellQuoteTest, WrapsInSingleQuotes) {
  for (const QuoteCase& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ShellQuote(c.value), c.quoted);
  }
}

TEST(ShellQuoteTest, TheShellSeesExactlyTheValueAsOneWord) {
  for (const QuoteCase& c : kCases) {
    SCOPED_TRACE(c.value);
    std::string out;
    // set -- turns the quoted text into positional parameters, and the -- keeps -rf from being
    // read as options. A count of 1 proves that nothing was split or expanded.
    const std::string line = "set -- " + ShellQuote(c.value) + "; printf '%s|%s' \"$#\" \"$1\"";
    ASSERT_EQ(LinuxExRunProcessOutput(out, line.c_str(), false, nullptr), 0);
    EXPECT_EQ(out, "1|" + c.value);
  }
}

TEST(ShellQuoteTest, ANulByteLeavesTheQuoteOpenSoTheShellRunsNothing) {
  // The explicit length keeps the NUL and the b; a plain literal would end at the NUL.
  const std::string quoted = ShellQuote(std::string("a\0b", 3));
  std::string out;
  const std::string line = "echo ran " + quoted;
  // c_str() hands over only what precedes the NUL, echo ran 'a, so the shell meets an unclosed
  // quote and rejects the whole line.
  EXPECT_NE(LinuxExRunProcessOutput(out, line.c_str(), false, nullptr), 0);
  EXPECT_EQ(out, "");
}

}  // namespace
