// Core::TokenAnalyzer: cuts a UTF-16 text at occurrences of known token
// strings and reports the pieces in order, the texts between tokens and the
// tokens themselves, to a Core::ExpressionWriter. An optional escape string
// keeps the token after it from acting as one (the escape stays in the text).
//
//   std::vector<Common::String> pieces;
//   Core::TextPieceWriter writer(pieces);
//   Core::TokenAnalyzer::Analyze(u"a\\,b,c", {{u","}, u"\\"}, writer);  // "a\,b", "c"
#pragma once

#include <cstdint>
#include <iterator>
#include <set>
#include <vector>

#include "core/text/common_string.h"

namespace Core {

class ExpressionWriter {
 public:
  virtual ~ExpressionWriter();
  virtual void Start() = 0;
  virtual void Token(const Common::String& token, std::int32_t flag) = 0;
  virtual void Text(const Common::String& piece, std::int32_t flag) = 0;
  virtual void End() = 0;
};

class TokenAnalyzer {
 public:
  struct Configuration {
    std::set<Common::String> tokens;  // ordered by code units
    Common::String escape;            // empty: no escape handling
  };

  // A text of n pieces separated by tokens gives n Text reports, empty ones
  // for adjacent, leading and trailing tokens; an empty text gives none.
  // Without tokens the whole text is one piece. Throws Common::Error 0xE60001
  // for an empty token; the writer keeps what it was given before.
  static void Analyze(const Common::String& text, const Configuration& configuration,
                      ExpressionWriter& writer);
};

// The writer that splitting needs: keeps every text piece, drops the tokens.
class TextPieceWriter final : public ExpressionWriter {
 public:
  explicit TextPieceWriter(std::vector<Common::String>& pieces)
      : out_(std::back_inserter(pieces)) {}
  void Start() override {}
  void Token(const Common::String&, std::int32_t) override {}
  void Text(const Common::String& piece, std::int32_t) override { *out_++ = piece; }
  void End() override {}

 private:
  std::back_insert_iterator<std::vector<Common::String>> out_;
};

}  // namespace Core

// The pieces of the text between the separator's occurrences, appended to `pieces` (empty
// ones included, none for an empty text): "7.13" at "." gives "7" and "13".
void SplitAtToken(const Common::String& text, const Common::String& separator,
                  std::vector<Common::String>& pieces);
// The same at any of the separators.
void SplitAtTokens(const Common::String& text, const std::set<Common::String>& separators,
                   std::vector<Common::String>& pieces);
