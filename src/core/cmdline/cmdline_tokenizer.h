// Splits a UTF-16 command line into arguments, for running a command without a shell.
//
//   auto tokens = TokenizeCommandLine(u"cp 'a b' \"c\\\"d\"", kTokenizePosix);
//   // "cp", "a b", "c\"d"
//
// Two rule sets: kTokenizeWindows knows only double quotes, and backslashes escape only
// a double quote (a run of 2n backslashes before a quote gives n backslashes);
// kTokenizePosix adds single quotes and backslash escapes as a POSIX shell has them.
// In both, a quote right after a closing quote is taken literally and reopens the quoted
// stretch, so a doubled quote inside quotes gives one quote character. A malformed line
// (an unclosed quote; in POSIX mode a backslash ending the text) throws Common::Error
// code 10.
#pragma once

#include <cstdint>
#include <memory>

#include "core/cmdline/token_enum.h"

inline constexpr int kTokenizeWindows = 0;
inline constexpr int kTokenizePosix = 1;

namespace Common {
inline constexpr std::uint32_t kMalformedCommandLine = 10;
}  // namespace Common

// `text` is NUL-terminated; the tokens in order.
std::unique_ptr<Common::TokenEnumerator> TokenizeCommandLine(const char16_t* text, int mode);
