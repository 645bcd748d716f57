/*
 * Packs a login and password into one byte buffer when a handler of kind 0 is made, and gives it
 * out a single time. The provider keeps no state and only makes handlers. A handler owns its
 * buffer until TakeCredential copies it out or the destructor runs, and both paths end in Wipe. A
 * caller asks for the size first, then passes a buffer at least that large.
 */
#include "registration/qovra/client_auth.h"

#include <openssl/crypto.h>

#include <cstring>
#include <memory>

namespace {

std::size_t Units(const char16_t* text) {
  std::size_t n = 0;
  if (text != nullptr) {
    while (text[n] != u'\0') ++n;
  }
  return n;
}

class DefClientAuthHandler final : public ClientAuthHandler {
 public:
  DefClientAuthHandler(std::int32_t kind, const char16_t* login, const char16_t* password)
      : kind_(kind) {
    if (kind != 0) return;
    // For login "ab" and password "c" the units are 3 and 2, so length_ is 10 bytes and the
    // password starts at byte 6.
    const std::size_t loginUnits = Units(login) + 1;
    const std::size_t passwordUnits = Units(password) + 1;
    length_ = static_cast<std::uint32_t>((loginUnits + passwordUnits) * sizeof(char16_t));
    credential_ = std::make_unique<std::uint8_t[]>(length_);  // zeroed: both terminators
    if (login != nullptr) std::memcpy(credential_.get(), login, (loginUnits - 1) * 2);
    if (password != nullptr) {
      std::memcpy(credential_.get() + loginUnits * 2, password, (passwordUnits - 1) * 2);
    }
  }
  ~DefClientAuthHandler() override { Wipe(); }

  std::uint32_t GetCredentialSize() override { return credential_ ? length_ : 0; }

  int TakeCredential(void*, void*, void* buffer, std::uint32_t* size) override {
    if (kind_ == 32 || kind_ == 64) return kTaken;
    // A short buffer leaves the credential in place, so the caller can try again with a larger
    // one.
    if (!credential_ || size == nullptr || *size < length_) return kNotTaken;
    *size = length_;
    std::memcpy(buffer, credential_.get(), length_);
    Wipe();
    return kTaken;
  }

 private:
  // OPENSSL_cleanse cannot be dropped by the compiler the way a plain memset may be.
  void Wipe() {
    // The bytes must be overwritten before reset() frees them, while length_ still holds their
    // count.
    if (credential_) OPENSSL_cleanse(credential_.get(), length_);
    credential_.reset();
    length_ = 0;
  }

  std::unique_ptr<std::uint8_t[]> credential_;
  std::uint32_t length_ = 0;
  std::int32_t kind_;
};

class DefClientAuthProvider final : public ClientAuthProvider {
 public:
  std::int32_t GetKind() override { return 64; }
  ClientAuthHandler* CreateHandler(std::int32_t kind, void*, const char16_t* login,
                                   const char16_t* password) override {
    return new DefClientAuthHandler(kind, login, password);
  }
};

DefClientAuthProvider g_provider;

}  // namespace

ClientAuthProvider& DefaultClientAuthProvider() { return g_provider; }
