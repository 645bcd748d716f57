/*
 * Walks the text with two positions: position_ is the place being compared, and last_end_ is where
 * the text not yet reported begins. A match reports that text and the token and moves both
 * positions past it; otherwise position_ moves one unit. The step that reaches the end also
 * reports the rest, which is empty after a closing token.
 */
#include "core/text/token_parser.h"

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"

namespace Core {
namespace {

constexpr const char* kSource = "enterprise/common/strings/token_parser";

void EnsureThereIsAnyToken(const std::set<Common::String>& tokens) {
  if (tokens.empty()) {
    throw Common::Error(0xE60002, GetMessageStringW(MSG_TOKEN_PARSER_NO_TOKENS),
                        MV_SITE("EnsureThereIsAnyToken"));
  }
}

void EnsureThereIsNoEmptyToken(const std::set<Common::String>& tokens) {
  if (tokens.count(Common::String()) != 0) {
    throw Common::Error(0xE60001, GetMessageStringW(MSG_TOKEN_PARSER_EMPTY_TOKEN),
                        MV_SITE("EnsureThereIsNoEmptyToken"));
  }
}

}  // namespace

TokenParser::TokenParser(const Common::String& text, const std::set<Common::String>& tokens,
                         ExpressionWriter& sink)
    : text_(text), tokens_(tokens), sink_(sink) {
  EnsureThereIsAnyToken(tokens_);
  // An empty token would match without moving position_, and the stepping loop would not end.
  EnsureThereIsNoEmptyToken(tokens_);
}

bool TokenParser::Step() {
  if (position_ >= text_.size()) return false;
  bool matched = false;
  // A prefix sorts before the longer token, so the reverse order tries "ab" before "a".
  for (auto token = tokens_.rbegin(); token != tokens_.rend(); ++token) {
    if (text_.compare(position_, token->size(), *token) == 0) {
      sink_.Text(text_.substr(last_end_, position_ - last_end_), 0);
      sink_.Token(*token, 0);
      position_ += token->size();
      last_end_ = position_;
      matched = true;
      break;
    }
  }
  if (!matched) ++position_;
  if (position_ >= text_.size()) sink_.Text(text_.substr(last_end_), 0);
  return true;
}

}  // namespace Core
