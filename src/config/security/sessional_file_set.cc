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

Common::String SetFile(const Common::String& directory, const Common::String& name,
                       const char16_t* suffix) {
  return JoinPath(directory, name + suffix);
}

// The name as the metadata records it; a name that cannot be a set's is refused before
// anything is touched.
std::string CheckedName(const Common::String& name, const char* function) {
  std::string utf8;
  Utf16ToUtf8(utf8, name.data(), name.size());
  if (IsValidSetName(utf8)) return utf8;
  throw Common::Error(Security::kInvalidArgument, GetMessageStringW(MSG_SECURITY_INVALID_ARGUMENT),
                      {Common::ErrorParam::Wide("name", name)}, MV_SITE(function));
}

// Opens a session from the set's metadata, made first when `create` is set and there is
// none; under the exclusive lock, so that no reader sees half a file and no two writers
// make two.
std::uint32_t OpenSetSession(const Common::String& directory, const Common::String& name,
                             const std::string& utf8Name, bool create) {
  const FileLockHandle handle(SetFile(directory, name, u".seclock"));
  const FileWriteLock lock(handle);
  const Common::String meta = SetFile(directory, name, u".secmeta");
  if (create && !FileExist(meta)) WritePrivateFileData(meta, MakeSessionMeta(utf8Name));
  const BinaryData bytes = ReadBinaryFile(meta);
  std::uint32_t number = 0;
  Common::String reported;
  Common::Error error;
  ScramblerOpenSessionNoThrow(bytes.Data(), bytes.size, number, reported, error);
  if (error.Failed()) throw error;
  return number;
}

}  // namespace

SessionalEncryptor::SessionalEncryptor(Common::String directory, Common::String name)
    : directory_(std::move(directory)), name_(std::move(name)) {}

SessionalEncryptor::~SessionalEncryptor() {
  if (session_ != 0) ScramblerCloseSession(session_);
}

void SessionalEncryptor::OpenSession() {
  Common::LockGuard<Common::Mutex> hold(mutex_);
  if (session_ != 0) return;
  session_ = OpenSetSession(directory_, name_, CheckedName(name_, "OpenSession"), true);
}

void SessionalEncryptor::Encrypt(const BinaryData& bytes) {
  CheckedName(name_, "Encrypt");
  if (bytes.size > kMaxProtectedSize) {
    throw Security::MakeError(Security::kUnsupportedBufferSize,
                              MSG_SECURITY_UNSUPPORTED_BUFFER_SIZE, {Security::Decimal(bytes.size)},
                              MV_SITE("Encrypt"));
  }
  OpenSession();
  BinaryData container;
  Common::Error error;
  ScramblerEncryptNoThrow(session_, bytes.Data(), bytes.size, container, error);
  if (error.Failed()) throw error;
  const FileLockHandle handle(SetFile(directory_, name_, u".seclock"));
  const FileWriteLock lock(handle);
  WritePrivateFileData(SetFile(directory_, name_, u".secdata"), container);
}

SessionalDecryptor::SessionalDecryptor(Common::String directory, Common::String name)
    : directory_(std::move(directory)), name_(std::move(name)) {}

SessionalDecryptor::~SessionalDecryptor() {
  if (session_ != 0) ScramblerCloseSession(session_);
}

void SessionalDecryptor::OpenSession() {
  Common::LockGuard<Common::Mutex> hold(mutex_);
  if (session_ != 0) return;
  session_ = OpenSetSession(directory_, name_, CheckedName(name_, "OpenSession"), false);
}

BinaryData SessionalDecryptor::Decrypt() {
  OpenSession();
  BinaryData container;
  {
    const FileLockHandle handle(SetFile(directory_, name_, u".seclock"));
    const FileReadLock lock(handle);
    container = ReadBinaryFile(SetFile(directory_, name_, u".secdata"));
  }
  BinaryData bytes;
  Common::Error error;
  ScramblerDecryptNoThrow(session_, container.Data(), container.size, bytes, error);
  if (error.Failed()) throw error;
  return bytes;
}

}  // namespace FileUtils
