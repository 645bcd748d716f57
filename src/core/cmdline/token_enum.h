// Common::TokenEnumerator: hands a list of UTF-16 tokens out one at a time. The
// command-line tokenizer returns its tokens in one.
//
//   std::unique_ptr<Common::TokenEnumerator> tokens = TokenizeCommandLine(line, 1);
//   for (; tokens->HasMore(); tokens->Next()) Use(tokens->GetToken());
//
// GetToken and Next past the end throw Common::Error code 11.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/text/common_string.h"

namespace Common {

inline constexpr std::uint32_t kNoDataAvailable = 11;

class TokenEnumerator {
 public:
  TokenEnumerator() = default;
  TokenEnumerator(const TokenEnumerator&) = delete;
  TokenEnumerator& operator=(const TokenEnumerator&) = delete;
  virtual ~TokenEnumerator() = default;

  // True while the current position is not past the last token.
  virtual bool HasMore() const = 0;
  // A copy of the current token.
  virtual Common::String GetToken() const = 0;
  // Moves to the following token.
  virtual void Next() = 0;
};

// Copies the NUL-terminated texts of [first, last), in order; the texts may go away
// afterwards.
std::unique_ptr<TokenEnumerator> CreateTokenEnumerator(const char16_t* const* first,
                                                       const char16_t* const* last);
// The same over strings already at hand (copied as well).
std::unique_ptr<TokenEnumerator> CreateTokenEnumerator(const std::vector<Common::String>& tokens);

}  // namespace Common
