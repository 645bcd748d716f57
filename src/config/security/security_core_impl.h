// The core half of the security layer: initialisation, random bytes, the record of the
// cryptographic library's last error and the per-thread last security error through which
// the core's no-throw entries hand errors to the client half.
//
//   if (SecurityCoreInitialize(tag) != 0) { ...TakeLastSecurityError(bytes, size)... }
//   FileUtils::BinaryData seed = RandBytes(128);   // throws Common::Error
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/base/non_copyable.h"
#include "core/error/error.h"
#include "core/text/common_string.h"
#include "files/util/file_io.h"

namespace Scrambler::Impl {
class SessionalStorage;
}  // namespace Scrambler::Impl

// 0 on success; -1 with the error parked as the thread's last security error.
int SecurityCoreInitialize(std::uint64_t tag);
bool SecurityCoreIsInitialized();
// Under the core lock: fails with 0x26A0003 when a tag is stored; initialises the
// cryptographic library, the user context and the session storage, then stores the tag
// (a tag of 0 leaves the core uninitialised).
void InitializeCore(std::uint64_t tag);

// The process's session storage; null before a successful initialisation.
std::shared_ptr<Scrambler::Impl::SessionalStorage> CurrentSessionalStorage();

// The calling thread's last security error is replaced by (a shared copy of) `error`.
void SetLastSecurityError(const Common::Error& error);
// A failed last error in its byte form (free() the bytes), the slot reset to success;
// bytes null and the slot unchanged when the thread holds no failed error.
void TakeLastSecurityError(std::uint8_t*& bytes, std::uint32_t& length);

// Exactly `length` random bytes from the cryptographic library. Throws 0x26A0002 before
// initialisation, 0x26A0005 for 0 bytes (or more than a 32-bit int counts), 0x26A001A
// when the generator fails (its error record as the cause).
FileUtils::BinaryData RandBytes(std::size_t length);
// The same; on failure `buffer` keeps its contents and `error` receives the error.
void RandBytesNoThrow(std::size_t length, FileUtils::BinaryData& buffer, Common::Error& error);

// One record (code 0xFFFFFFFF) of the oldest entry of the thread's libcrypto error queue:
// its text and the parameters "OpenSslErrorCode", "OpenSslErrorCodeData",
// "OpenSslErrorCodeFile", "OpenSslErrorCodeLine", "OpenSslErrorCodeFunction" and
// "OpenSslErrorCodeFlags". Later entries stay queued.
Common::Error GetOpenSslError();

// The account name of `uid` from the user database; throws 0x26A000F (raised at `caller`,
// the lookup's errno as cause when it failed).
Common::String ResolveUserName(std::uint32_t uid, const Common::ErrorSite& caller);
// The first buffer size of the lookup for a sysconf(_SC_GETPW_R_SIZE_MAX) answer: the
// answer itself, unless it is 0, -1 or above 1 MiB, when it is 16 KiB.
std::size_t PasswdBufferSize(long reported);

namespace Security::Detail {

// The process's user, resolved once by the first initialisation that gets this far.
class PosixSharedContext : public Common::NonCopyable {
 public:
  PosixSharedContext(uid_t uid, Common::String userName)
      : uid_(uid), userName_(std::move(userName)) {}
  virtual ~PosixSharedContext() = default;

  uid_t Uid() const { return uid_; }
  const Common::String& UserName() const { return userName_; }

 private:
  uid_t uid_;
  Common::String userName_;
};

// Makes the context unless one exists (throws what ResolveUserName throws) and returns it.
const PosixSharedContext& EnsureSharedContext();

}  // namespace Security::Detail
