/*
 * Runs the token parser over a text and filters its reports on their way to the writer. Analyze
 * picks one of two states: without an escape string the reports pass unchanged, and with one the
 * text is buffered so that escaped tokens can merge into it. Start is reported first and End last,
 * unless the parser throws in between. The splitting functions at the end use this with a writer
 * that keeps only the texts.
 */
#include "core/text/token_analyzer.h"

#include <memory>

#include "core/text/token_parser.h"

namespace Core {
namespace {

// What the parser reports goes through a state on its way to the writer.
class AnalyzerState : public ExpressionWriter {
 public:
  explicit AnalyzerState(ExpressionWriter& writer) : writer_(writer) {}
  // The strings the parser has to look for; a state may add its own.
  virtual std::set<Common::String> MakeTokenSet(const std::set<Common::String>& tokens) = 0;

 protected:
  ExpressionWriter& writer_;
};

class AnalyzerRawState final : public AnalyzerState {
 public:
  using AnalyzerState::AnalyzerState;
  void Start() override { writer_.Start(); }
  void Token(const Common::String& token, std::int32_t flag) override {
    writer_.Token(token, flag);
  }
  void Text(const Common::String& piece, std::int32_t flag) override { writer_.Text(piece, flag); }
  void End() override { writer_.End(); }
  std::set<Common::String> MakeTokenSet(const std::set<Common::String>& tokens) override {
    return tokens;
  }
};

// Text is held back until a token that is not escaped ends it; the escape
// string and the token after it join the held text.
class EscapementAwareState final : public AnalyzerState {
 public:
  EscapementAwareState(ExpressionWriter& writer, const Common::String& escape)
      : AnalyzerState(writer), escape_(escape) {}

  void Start() override { writer_.Start(); }
  void Token(const Common::String& token, std::int32_t flag) override {
    token_seen_ = true;
    if (escape_pending_) {
      pending_ += token;
      escape_pending_ = false;
    } else if (token == escape_) {
      pending_ += escape_;
      escape_pending_ = true;
    } else {
      writer_.Text(pending_, 0);
      pending_.clear();
      writer_.Token(token, flag);
    }
  }
  void Text(const Common::String& piece, std::int32_t) override {
    // The parser reports an empty text between adjacent tokens. It must not clear the pending
    // escape, or the token right after the escape would split the text.
    if (piece.empty()) return;
    pending_ += piece;
    // Ordinary text uses the escape up, so a later token splits again.
    escape_pending_ = false;
  }
  void End() override {
    // A token at the very end still leaves an empty last piece: "a," gives "a" and "".
    if (!pending_.empty() || token_seen_) writer_.Text(pending_, 0);
    writer_.End();
  }
  std::set<Common::String> MakeTokenSet(const std::set<Common::String>& tokens) override {
    std::set<Common::String> all = tokens;
    all.insert(escape_);
    return all;
  }

 private:
  const Common::String escape_;
  Common::String pending_;
  bool escape_pending_ = false;
  bool token_seen_ = false;
};

}  // namespace

ExpressionWriter::~ExpressionWriter() = default;

void TokenAnalyzer::Analyze(const Common::String& text, const Configuration& configuration,
                            ExpressionWriter& writer) {
  std::unique_ptr<AnalyzerState> state;
  if (configuration.escape.empty()) {
    state = std::make_unique<AnalyzerRawState>(writer);
  } else {
    state = std::make_unique<EscapementAwareState>(writer, configuration.escape);
  }
  state->Start();
  // The parser keeps only a reference to the set, so it needs a local that outlives the loop.
  const std::set<Common::String> tokens = state->MakeTokenSet(configuration.tokens);
  // The parser throws for an empty set, so it is bypassed here.
  if (tokens.empty()) {
    state->Text(text, 0);
  } else {
    TokenParser parser(text, tokens, *state);
    while (parser.Step()) {
    }
  }
  state->End();
}

}  // namespace Core

void SplitAtTokens(const Common::String& text, const std::set<Common::String>& separators,
                   std::vector<Common::String>& pieces) {
  Core::TextPieceWriter writer(pieces);
  Core::TokenAnalyzer::Analyze(text, {separators, {}}, writer);
}

void SplitAtToken(const Common::String& text, const Common::String& separator,
                  std::vector<Common::String>& pieces) {
  SplitAtTokens(text, {separator}, pieces);
}
