#include "core/cmdline/token_enum.h"

#include <cstdint>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"

namespace Common {
namespace {

constexpr const char* kSource = "core/common/token_enum";

class TokenEnumeratorImpl final : public TokenEnumerator {
 public:
  explicit TokenEnumeratorImpl(std::vector<Common::String> tokens) : tokens_(std::move(tokens)) {}

  bool HasMore() const override { return position_ < tokens_.size(); }

  Common::String GetToken() const override {
    if (!HasMore()) throw NoData(MV_SITE("GetToken"));
    return tokens_[position_];
  }

  void Next() override {
    if (!HasMore()) throw NoData(MV_SITE("Next"));
    ++position_;
  }

 private:
  static Error NoData(const ErrorSite& site) {
    return Error(kNoDataAvailable, GetMessageStringW(MSG_NO_DATA_AVAILABLE), site);
  }

  std::vector<Common::String> tokens_;
  std::size_t position_ = 0;
};

}  // namespace

std::unique_ptr<TokenEnumerator> CreateTokenEnumerator(const char16_t* const* first,
                                                       const char16_t* const* last) {
  std::vector<Common::String> tokens;
  for (const char16_t* const* p = first; p != last; ++p) {
    tokens.emplace_back(*p != nullptr ? *p : u"");
  }
  return std::make_unique<TokenEnumeratorImpl>(std::move(tokens));
}

std::unique_ptr<TokenEnumerator> CreateTokenEnumerator(const std::vector<Common::String>& tokens) {
  return std::make_unique<TokenEnumeratorImpl>(tokens);
}

}  // namespace Common
