/*
 * Numbered scrambler sessions are opened, looked up, used and closed here. The throwing functions
 * do the work: they take the process's storage, find the session by number and let it encrypt or
 * decrypt, while opening parses the metadata and adds a session for its seed. The no-throw entries
 * run them on local outputs and hand these over only on success. Everything but closing needs an
 * initialised core, because the storage does not exist earlier.
 */
#include "config/security/scrambler_meta_impl.h"
#include "config/security/scrambler_session_impl.h"
#include "config/security/security_core_impl.h"
#include "config/security/security_errors.h"

namespace {

constexpr const char* kSource = "enterprise/common/security/core/impl/scrambler_sessional";

// Measured in bytes: a seed of 7 is refused and one of 8 accepted.
constexpr std::uint64_t kShortestSeed = 8;

// Turns a null storage into an error raised at the caller's `site`, so the report names the
// operation that came too early. The returned pointer shares ownership.
std::shared_ptr<Scrambler::Impl::SessionalStorage> Storage(const Common::ErrorSite& site) {
  std::shared_ptr<Scrambler::Impl::SessionalStorage> storage = CurrentSessionalStorage();
  if (storage == nullptr) {
    throw Security::MakeError(Security::kNotInitialized, MSG_SECURITY_NOT_INITIALIZED, site);
  }
  return storage;
}

// Runs the operation; a thrown Common::Error goes to `error`, sharing its records.
template <typename Operation>
void NoThrow(Common::Error& error, Operation operation) {
  // On success `error` is not touched, so a caller that tests it afterwards has to pass in a fresh
  // one.
  try {
    operation();
  } catch (const Common::Error& e) {
    error = e;
  }
}

using DataOperation = void (*)(std::uint32_t, const std::uint8_t*, std::uint64_t,
                               FileUtils::BinaryData&);

// `result` changes only when the operation succeeds.
void NoThrowData(DataOperation operation, std::uint32_t number, const std::uint8_t* bytes,
                 std::uint64_t length, FileUtils::BinaryData& result, Common::Error& error) {
  NoThrow(error, [&] {
    FileUtils::BinaryData produced;
    operation(number, bytes, length, produced);
    result = std::move(produced);
  });
}

}  // namespace

namespace Scrambler::Impl {

// Counting up before use makes the first number 1, which lets SessionalFileSet keep 0 for "no
// session yet".
std::uint32_t SessionalStorage::Add(std::shared_ptr<ScramblerSession> session) {
  Common::LockGuard<Common::Mutex> hold(mutex_);
  const std::uint32_t number = ++lastNumber_;
  sessions_[number] = std::move(session);
  return number;
}

// The caller gets shared ownership and the lock ends with the lookup, so ciphers run outside it. A
// session removed by another thread in the meantime lives until the running operation lets go of
// it.
std::shared_ptr<ScramblerSession> SessionalStorage::Get(std::uint32_t number) {
  Common::LockGuard<Common::Mutex> hold(mutex_);
  auto found = sessions_.find(number);
  if (found == sessions_.end()) {
    throw Security::MakeError(Security::kSessionNotFound, MSG_SECURITY_SESSION_NOT_FOUND,
                              {Security::Decimal(number)}, MV_SITE("GetSession"));
  }
  return found->second;
}

void SessionalStorage::Remove(std::uint32_t number) {
  Common::LockGuard<Common::Mutex> hold(mutex_);
  sessions_.erase(number);
}

}  // namespace Scrambler::Impl

void OpenSession(const std::uint8_t* bytes, std::uint64_t length, std::uint32_t& number,
                 Common::String& name) {
  // Fetched before the metadata is parsed, so an uninitialised layer is reported whatever the
  // bytes hold.
  const auto storage = Storage(MV_SITE("OpenSession"));
  SessionMeta meta = LoadSessionMeta(bytes, length);
  if (meta.seed.size < kShortestSeed) {
    throw Security::MakeError(Security::kUnsupportedBufferSize,
                              MSG_SECURITY_UNSUPPORTED_BUFFER_SIZE,
                              {Security::Decimal(meta.seed.size)}, MV_SITE("CreateSession"));
  }
  // Only the seed is moved out of `meta`; its name is still intact for the assignment below.
  auto session = std::make_shared<Scrambler::Impl::ScramblerSessionImpl>(std::move(meta.seed));
  number = storage->Add(std::move(session));
  name = meta.name;
}

void EncryptSessionData(std::uint32_t number, const std::uint8_t* bytes, std::uint64_t length,
                        FileUtils::BinaryData& result) {
  const auto session = Storage(MV_SITE("EncryptSessionData"))->Get(number);
  result = session->Encrypt(bytes, length);
}

void DecryptSessionData(std::uint32_t number, const std::uint8_t* bytes, std::uint64_t length,
                        FileUtils::BinaryData& result) {
  const auto session = Storage(MV_SITE("DecryptSessionData"))->Get(number);
  result = session->Decrypt(bytes, length);
}

// Goes round Storage(), which would throw without a storage: the destructor of SessionalFileSet
// ends up here.
void CloseSession(std::uint32_t number) {
  if (const auto storage = CurrentSessionalStorage()) storage->Remove(number);
}

void ScramblerOpenSessionNoThrow(const std::uint8_t* bytes, std::uint64_t length,
                                 std::uint32_t& number, Common::String& name,
                                 Common::Error& error) {
  NoThrow(error, [&] {
    // Two outputs are set one after the other, so both wait in locals until OpenSession has
    // returned.
    std::uint32_t opened = 0;
    Common::String reported;
    OpenSession(bytes, length, opened, reported);
    number = opened;
    name = std::move(reported);
  });
}

void ScramblerEncryptNoThrow(std::uint32_t number, const std::uint8_t* bytes, std::uint64_t length,
                             FileUtils::BinaryData& result, Common::Error& error) {
  NoThrowData(&EncryptSessionData, number, bytes, length, result, error);
}

void ScramblerDecryptNoThrow(std::uint32_t number, const std::uint8_t* bytes, std::uint64_t length,
                             FileUtils::BinaryData& result, Common::Error& error) {
  NoThrowData(&DecryptSessionData, number, bytes, length, result, error);
}

void ScramblerCloseSession(std::uint32_t number) { CloseSession(number); }
