/*
 * Keeps one small content encrypted on disk, using a scrambler session opened from the set's
 * metadata file. Encrypting opens the session, creating the metadata if needed, then writes the
 * container; decrypting opens it from existing metadata and reads the container back. The set's
 * lock file guards each file access, exclusively for metadata and writing, shared for reading
 * data.
 */
#include "config/security/sessional_file_set.h"

#include <string>

#include "config/security/file_lock_impl.h"
#include "config/security/scrambler_key_impl.h"
#include "config/security/scrambler_meta_impl.h"
#include "config/security/scrambler_session_impl.h"
#include "config/security/security_errors.h"
#include "core/text/utf.h"
#include "files/util/os_path.h"

namespace FileUtils {
namespace {

constexpr const char* kSource = "enterprise/common/file_utils/source/sessional_file_set";

}  // namespace

SessionalFileSet::SessionalFileSet(Common::String directory, Common::String name)
    : directory_(std::move(directory)), name_(std::move(name)) {}

// Zero means that no session was ever opened, so there is nothing to close.
SessionalFileSet::~SessionalFileSet() {
  if (session_ != 0) ScramblerCloseSession(session_);
}

Common::String SessionalFileSet::SetFile(const char16_t* suffix) const {
  return JoinPath(directory_, name_ + suffix);
}

// The name becomes part of file names, so both operations check it before they build a path.
std::string SessionalFileSet::CheckedName(const char* function) const {
  std::string utf8;
  Utf16ToUtf8(utf8, name_.data(), name_.size());
  if (IsValidSetName(utf8)) return utf8;
  throw Common::Error(Security::kInvalidArgument, GetMessageStringW(MSG_SECURITY_INVALID_ARGUMENT),
                      {Common::ErrorParam::Wide("name", name_)}, MV_SITE(function));
}

// Under the exclusive lock, so that no reader sees half a metadata file and no two writers
// make one each.
void SessionalFileSet::OpenSession(bool create) {
  Common::LockGuard<Common::Mutex> hold(mutex_);
  // Later calls reuse the open session and do not read the metadata again.
  if (session_ != 0) return;
  const std::string utf8Name = CheckedName("OpenSession");
  // Declared before the lock, so it is destroyed after it and the lock is released while the
  // handle still exists.
  const FileLockHandle handle(SetFile(u".seclock"));
  const FileWriteLock lock(handle);
  const Common::String meta = SetFile(u".secmeta");
  if (create && !FileExist(meta)) WritePrivateFileData(meta, MakeSessionMeta(utf8Name));
  const BinaryData bytes = ReadRegularBinaryFile(meta);
  std::uint32_t number = 0;
  Common::String reported;
  Common::Error error;
  ScramblerOpenSessionNoThrow(bytes.Data(), bytes.size, number, reported, error);
  // Thrown before `session_` is set, so the object stays unopened and a later call starts afresh.
  if (error.Failed()) throw error;
  session_ = number;
}

void SessionalEncryptor::Encrypt(const BinaryData& bytes) {
  // Called for its throw alone: a bad name is reported ahead of a bad size.
  CheckedName("Encrypt");
  if (bytes.size > kMaxProtectedSize) {
    throw Security::MakeError(Security::kUnsupportedBufferSize,
                              MSG_SECURITY_UNSUPPORTED_BUFFER_SIZE, {Security::Decimal(bytes.size)},
                              MV_SITE("Encrypt"));
  }
  OpenSession(true);
  BinaryData container;
  Common::Error error;
  ScramblerEncryptNoThrow(session_, bytes.Data(), bytes.size, container, error);
  if (error.Failed()) throw error;
  // Taken once the container is ready, so other processes wait for the write but not for the
  // cipher.
  const FileLockHandle handle(SetFile(u".seclock"));
  const FileWriteLock lock(handle);
  WritePrivateFileData(SetFile(u".secdata"), container);
}

BinaryData SessionalDecryptor::Decrypt() {
  OpenSession(false);
  BinaryData container;
  {
    // The inner block gives the shared lock back before decryption starts.
    const FileLockHandle handle(SetFile(u".seclock"));
    const FileReadLock lock(handle);
    container = ReadRegularBinaryFile(SetFile(u".secdata"));
  }
  BinaryData bytes;
  Common::Error error;
  ScramblerDecryptNoThrow(session_, container.Data(), container.size, bytes, error);
  if (error.Failed()) throw error;
  return bytes;
}

}  // namespace FileUtils
