// The token parser under Core::TokenAnalyzer: walks a text once and reports
// to its sink the text before each token occurrence and the token (the
// longest of tokens that are prefixes of one another), then the rest.
//
//   Core::TokenParser parser(text, tokens, sink);   // throws for no or empty tokens
//   while (parser.Step()) {}
#pragma once

#include <cstddef>
#include <set>

#include "core/text/common_string.h"
#include "core/text/token_analyzer.h"

namespace Core {

class TokenParser {
 public:
  // Throws Common::Error 0xE60002 for an empty token set and 0xE60001 for a
  // set that holds the empty string. The text and the set must outlive it.
  TokenParser(const Common::String& text, const std::set<Common::String>& tokens,
              ExpressionWriter& sink);

  // One unit or one token further; false once the text is exhausted.
  bool Step();

 private:
  const Common::String& text_;
  const std::set<Common::String>& tokens_;
  ExpressionWriter& sink_;
  std::size_t position_ = 0;
  std::size_t last_end_ = 0;
};

}  // namespace Core
