// Scrambler sessions: the seed of one metadata file bound to a small number, by which
// protected bytes are then encrypted and decrypted; the caller never sees seed or keys.
// The process's storage maps numbers (1, 2, 3, ... never reused) to sessions. The
// no-throw entries are the way in from outside the layer: they copy a thrown error into
// `error` and leave their other outputs as they were.
//
//   ScramblerOpenSessionNoThrow(meta.Data(), meta.size, number, name, error);
//   ScramblerEncryptNoThrow(number, data, size, container, error);
//   ScramblerCloseSession(number);
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "core/base/non_copyable.h"
#include "core/error/error.h"
#include "core/text/common_string.h"
#include "core/threads/mutex.h"
#include "files/util/file_io.h"

namespace Scrambler::Impl {

class ScramblerSession : public Common::NonCopyable {
 public:
  virtual ~ScramblerSession() = default;
  // The first n bytes of the seed; 0x26A0013 for 0 or more than the seed holds.
  virtual FileUtils::BinaryData GetSeed(std::uint64_t n) const = 0;
  // A data container of the bytes' ciphertext.
  virtual FileUtils::BinaryData Encrypt(const std::uint8_t* bytes, std::uint64_t size) const = 0;
  // The protected bytes of a data container.
  virtual FileUtils::BinaryData Decrypt(const std::uint8_t* bytes, std::uint64_t size) const = 0;
};

class ScramblerSessionImpl final : public ScramblerSession {
 public:
  explicit ScramblerSessionImpl(FileUtils::BinaryData seed) : seed_(std::move(seed)) {}
  FileUtils::BinaryData GetSeed(std::uint64_t n) const override;
  FileUtils::BinaryData Encrypt(const std::uint8_t* bytes, std::uint64_t size) const override;
  FileUtils::BinaryData Decrypt(const std::uint8_t* bytes, std::uint64_t size) const override;

 private:
  const FileUtils::BinaryData seed_;  // scrambled; never changes
};

class SessionalStorage : public Common::NonCopyable {
 public:
  virtual ~SessionalStorage() = default;
  std::uint32_t Add(std::shared_ptr<ScramblerSession> session);
  // 0x26A0019 naming the number when it is not open.
  std::shared_ptr<ScramblerSession> Get(std::uint32_t number);
  void Remove(std::uint32_t number);

 private:
  std::uint32_t lastNumber_ = 0;
  Common::Mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<ScramblerSession>> sessions_;
};

}  // namespace Scrambler::Impl

// The throwing operations (0x26A0002 before initialisation).
void OpenSession(const std::uint8_t* bytes, std::uint64_t length, std::uint32_t& number,
                 Common::String& name);
void EncryptSessionData(std::uint32_t number, const std::uint8_t* bytes, std::uint64_t length,
                        FileUtils::BinaryData& result);
void DecryptSessionData(std::uint32_t number, const std::uint8_t* bytes, std::uint64_t length,
                        FileUtils::BinaryData& result);
// An absent number, or no storage, is no error.
void CloseSession(std::uint32_t number);

void ScramblerOpenSessionNoThrow(const std::uint8_t* bytes, std::uint64_t length,
                                 std::uint32_t& number, Common::String& name, Common::Error& error);
void ScramblerEncryptNoThrow(std::uint32_t number, const std::uint8_t* bytes, std::uint64_t length,
                             FileUtils::BinaryData& result, Common::Error& error);
void ScramblerDecryptNoThrow(std::uint32_t number, const std::uint8_t* bytes, std::uint64_t length,
                             FileUtils::BinaryData& result, Common::Error& error);
void ScramblerCloseSession(std::uint32_t number);
