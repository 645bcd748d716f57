// Protected file sets: the content of one small file (a signing key) kept encrypted as
// "<name>.secmeta", "<name>.secdata" and "<name>.seclock" in one directory, each readable by
// its owner only and replaced whole, so a crash leaves the old content or the new. This is
// obfuscation: the keys come from constants in the program; the files' mode protects them.
//
//   FileUtils::SessionalEncryptor(u"/var/lib/sb", u"MOK").Encrypt(key);
//   FileUtils::BinaryData key = FileUtils::SessionalDecryptor(u"/var/lib/sb", u"MOK").Decrypt();
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/base/non_copyable.h"
#include "core/text/common_string.h"
#include "core/threads/mutex.h"
#include "files/util/file_io.h"

namespace FileUtils {

// What the encryptor and the decryptor share: the set's directory and name, and the
// session, opened on first use and closed when the object goes. The layer must have been
// initialised (config/security/security.h). A name must not be empty or
// hold '"', '\\', '/' or a control character (0x26A0005).
class SessionalFileSet : public Common::NonCopyable {
 protected:
  SessionalFileSet(Common::String directory, Common::String name);
  virtual ~SessionalFileSet();

  // The session of the set's metadata, made first when `create` is set and there is none.
  void OpenSession(bool create);
  // A file of the set: the directory joined with the name and `suffix`.
  Common::String SetFile(const char16_t* suffix) const;
  // The name in UTF-8; throws 0x26A0005 for one a set cannot have.
  std::string CheckedName(const char* function) const;

  std::uint32_t session_ = 0;
  Common::String directory_;
  Common::String name_;
  Common::Mutex mutex_;  // guards the opening of the session
};

class SessionalEncryptor : public SessionalFileSet {
 public:
  SessionalEncryptor(Common::String directory, Common::String name)
      : SessionalFileSet(std::move(directory), std::move(name)) {}

  // Writes the set; makes the metadata when the directory has none. Throws 0x26A0013 for
  // more than 1 MiB (before any file is touched), the layer's and the file layer's errors.
  void Encrypt(const BinaryData& bytes);
};

class SessionalDecryptor : public SessionalFileSet {
 public:
  SessionalDecryptor(Common::String directory, Common::String name)
      : SessionalFileSet(std::move(directory), std::move(name)) {}

  // The set's content. A missing metadata or data file gives 0x25E000B; a damaged or
  // foreign one 0x26A0016, 0x26A0017 or 0x26A0018; a key that does not fit the data
  // 0x26A0013 or 0x26A0015. It creates no file but the lock file.
  BinaryData Decrypt();
};

}  // namespace FileUtils
