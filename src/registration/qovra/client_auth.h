// Client authentication for the managed-machine service: a provider makes one-shot
// handlers, and a handler of kind 0 gives out a login and password once, as the login's
// UTF-16 units and a zero unit followed by the password's and another zero. A credential
// not taken is wiped when its handler goes.
//
//   std::unique_ptr<ClientAuthHandler> handler(
//       DefaultClientAuthProvider().CreateHandler(0, nullptr, u"user", u"secret"));
//   std::uint32_t size = handler->GetCredentialSize();
//   std::vector<std::uint8_t> bytes(size);
//   int status = handler->TakeCredential(nullptr, nullptr, bytes.data(), &size);   // 0
#pragma once

#include <cstdint>

class ClientAuthHandler {
 public:
  // Statuses of TakeCredential.
  static constexpr int kTaken = 0;
  static constexpr int kNotTaken = 2;

  virtual std::uint32_t GetCredentialSize() = 0;
  // Copies the credential into `buffer` and sets *size to its length (kTaken), or leaves
  // both (kNotTaken: none left, or *size too small). Kinds 32 and 64 answer kTaken with
  // nothing copied.
  virtual int TakeCredential(void* unused1, void* unused2, void* buffer, std::uint32_t* size) = 0;
  virtual ~ClientAuthHandler() = default;
};

class ClientAuthProvider {
 public:
  virtual ~ClientAuthProvider() = default;
  virtual std::int32_t GetKind() = 0;
  // A new handler owned by the caller; only kind 0 carries a credential. A null login or
  // password counts as empty.
  virtual ClientAuthHandler* CreateHandler(std::int32_t kind, void* unused, const char16_t* login,
                                           const char16_t* password) = 0;
};

// The process's one default provider (kind 64).
ClientAuthProvider& DefaultClientAuthProvider();
