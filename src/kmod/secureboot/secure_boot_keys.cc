// The key pair in the key directory: its presence, its generation with openssl, and the
// private key restored from and stored into the protected set around each signing.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "config/security/security.h"
#include "config/security/sessional_file_set.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "core/text/utf.h"
#include "files/linux/find_executable.h"
#include "files/linux/shell_quote.h"
#include "files/util/file_io.h"
#include "kmod/commands/kmod_commands.h"
#include "kmod/secureboot/secure_boot_impl.h"
#include "kmod/secureboot/secure_boot_utils.h"
#include "run/detect/system_detect.h"
#include "run/log/trace_log.h"

namespace {

// Moves the private key between the plain file MOK.1, which signing needs, and the protected set,
// which holds it at rest. A new pair starts with a plain MOK.1, so the encrypt step that follows
// its first use is what creates the set. The steps share no state in memory: each goes by the
// files it finds and opens the key directory anew through OpenKeyDir. Decrypting therefore has to
// come before signing, and encrypting after it.
constexpr const char* kSource = "kmod/secureboot/secure_boot_keys";
constexpr std::uint32_t kKeyError = 0x2E40003;
constexpr char16_t kSetName[] = u"MOK";
constexpr char kPrivateKey[] = "MOK.1";

using SecureBootUtils::Impl::KeyDir;
using SecureBootUtils::Impl::KeyFile;

// Follows links, and counts every failure of stat as absent, not just a missing entry.
bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The key's bytes are wiped however the step ends.
class Wiped {
 public:
  // Only a reference is kept, so the object must be declared after its buffer; it is then
  // destroyed first and wipes the bytes before they are freed.
  explicit Wiped(FileUtils::BinaryData& data) : data_(data) {}
  ~Wiped() {
    // A plain memset on memory about to be freed could be optimised away; explicit_bzero is not.
    if (data_.bytes != nullptr) explicit_bzero(data_.bytes.get(), data_.size);
  }
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;

 private:
  FileUtils::BinaryData& data_;
};

void InitializeSecurity(const Common::ErrorSite& site) {
  // Initialised before by this run, or by another user of the layer: both serve.
  (void)Security::Initialize(site);
}

// Builds a self-signed certificate in DER form, which mokutil expects. With -nodes the private key
// has no passphrase, so sign-file can use it unattended.
std::string KeyCommand(const std::string& openssl) {
  std::string command = ShellQuote(openssl) + " req -new -x509 -newkey rsa:2048 -keyout " +
                        ShellQuote(KeyFile("MOK.1")) + " -out " + ShellQuote(KeyFile("MOK.2")) +
                        " -outform DER -nodes -days 3650";
  if (TestDefConfigFlag(LV_CERT_EXTENDED_KEY))
    command += " -addext \"extendedKeyUsage=codeSigning\"";
  // The subject stands in double quotes because its name contains an apostrophe.
  return command + " -subj \"/O=Tolvane/CN=Kernel Modules' MOK key/\" 2>&1";
}

}  // namespace

namespace SecureBootUtils {

bool AreEncryptedSbKeysPresent() {
  return Exists(KeyFile("MOK.secdata")) && Exists(KeyFile("MOK.secmeta"));
}

bool AreSbKeysPresent() {
  // The certificate is required in either case. For example, MOK.2 with MOK.secdata but neither
  // MOK.secmeta nor MOK.1 counts as absent, and the signing step then generates a new pair.
  return Exists(KeyFile("MOK.2")) && (Exists(KeyFile("MOK.1")) || AreEncryptedSbKeysPresent());
}

bool generate_sb_keys() {
  const std::string openssl = FindExecutable("openssl");
  if (openssl.empty()) {
    ShowKernelModuleError(Common::Error(kKeyError, GetMessageStringW(MSG_SB_KEYS_NO_OPENSSL),
                                        MV_SITE("generate_sb_keys")));
    return false;
  }
  // openssl does not create missing directories, so this has to come before the command; the
  // descriptor itself is not needed afterwards.
  try {
    (void)Impl::OpenKeyDir(true);
  } catch (const Common::Error& error) {
    TraceLog::ErrorDump(error);
    return false;
  }
  if (RunLoggedCommand(KeyCommand(openssl).c_str(), "Generate keys.") != 0) {
    Impl::LogKeyError("Cannot generate Secure Boot keys: openssl failed",
                      MV_SITE("generate_sb_keys"));
    return false;
  }
  return true;
}

void decrypt_sb_keys() {
  const Common::UniqueFd dir = Impl::OpenKeyDir(false);
  // A directory whose key generation failed holds no set: there is nothing to restore.
  if (!dir || !AreEncryptedSbKeysPresent()) return;
  InitializeSecurity(MV_SITE("decrypt_sb_keys"));
  FileUtils::BinaryData key =
      FileUtils::SessionalDecryptor(WideFromUtf8(KeyDir()), kSetName).Decrypt();
  // Set up before the write, so the key is wiped even when WriteKeyFile throws.
  Wiped wiped(key);
  Impl::WriteKeyFile(dir.get(), kPrivateKey, key.Data(), key.size);
  TraceLog::Info("Secure Boot keys decrypted");
}

void encrypt_sb_keys() {
  const Common::UniqueFd dir = Impl::OpenKeyDir(false);
  if (!dir) return;
  // Without a plain key there is nothing to store, and a set that already exists is left as it is.
  if (!Impl::HasKeyFile(dir.get(), kPrivateKey)) {
    TraceLog::Warning("Secure Boot keys not encrypted: %s does not exist",
                      KeyFile(kPrivateKey).c_str());
    return;
  }
  InitializeSecurity(MV_SITE("encrypt_sb_keys"));
  FileUtils::BinaryData key = Impl::ReadKeyFile(dir.get(), kPrivateKey);
  {
    // The block ends the life of the key's bytes in this buffer before the file is dealt with,
    // also when Encrypt throws.
    Wiped wiped(key);
    FileUtils::SessionalEncryptor(WideFromUtf8(KeyDir()), kSetName).Encrypt(key);
  }
  // Reached only after Encrypt has returned. If it throws, MOK.1 stays on disk and the key is not
  // lost.
  if (unlinkat(dir.get(), kPrivateKey, 0) != 0) {
    TraceLog::Error("Cannot delete %s: %s", KeyFile(kPrivateKey).c_str(), std::strerror(errno));
    return;
  }
  TraceLog::Info("Secure Boot keys encrypted");
}

}  // namespace SecureBootUtils
