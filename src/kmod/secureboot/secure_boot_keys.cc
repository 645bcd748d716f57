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
#include "setup_base/detect/system_detect.h"
#include "setup_base/log/trace_log.h"
#include "setup_base/util/setup_utils.h"

namespace {

constexpr const char* kSource = "kmod/secureboot/secure_boot_keys";
constexpr std::uint32_t kKeyError = 0x2E40003;
constexpr char16_t kSetName[] = u"MOK";

using SecureBootUtils::Impl::KeyDir;
using SecureBootUtils::Impl::KeyFile;

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The key directory, readable by root only (an existing one is tightened).
bool MakeKeyDir() {
  MakeDirs(KeyDir().c_str(), 0700);
  if (chmod(KeyDir().c_str(), 0700) == 0) return true;
  TraceLog::Error("Cannot create %s: %s", KeyDir().c_str(), std::strerror(errno));
  return false;
}

// Whether the key directory is there; only a missing one means there is nothing to do.
bool KeyDirMissing() {
  struct stat info {};
  return stat(KeyDir().c_str(), &info) != 0 && errno == ENOENT;
}

void InitializeSecurity(const Common::ErrorSite& site) {
  // Initialised before by this run, or by another user of the layer: both serve.
  (void)Security::Initialize(site);
}

std::string KeyCommand(const std::string& openssl) {
  std::string command = ShellQuote(openssl) + " req -new -x509 -newkey rsa:2048 -keyout " +
                        ShellQuote(KeyFile("MOK.1")) + " -out " + ShellQuote(KeyFile("MOK.2")) +
                        " -outform DER -nodes -days 3650";
  if (TestDefConfigFlag(LV_CERT_EXTENDED_KEY))
    command += " -addext \"extendedKeyUsage=codeSigning\"";
  return command + " -subj \"/O=Tolvane/CN=Kernel Modules' MOK key/\" 2>&1";
}

}  // namespace

namespace SecureBootUtils {

bool AreEncryptedSbKeysPresent() {
  return Exists(KeyFile("MOK.secdata")) && Exists(KeyFile("MOK.secmeta"));
}

bool AreSbKeysPresent() {
  return Exists(KeyFile("MOK.2")) && (Exists(KeyFile("MOK.1")) || AreEncryptedSbKeysPresent());
}

bool generate_sb_keys() {
  const std::string openssl = FindExecutable("openssl");
  if (openssl.empty()) {
    ShowKernelModuleError(Common::Error(kKeyError, GetMessageStringW(MSG_SB_KEYS_NO_OPENSSL),
                                        MV_SITE("generate_sb_keys")));
    return false;
  }
  if (!MakeKeyDir()) return false;
  if (RunLoggedCommand(KeyCommand(openssl).c_str(), "Generate keys.") != 0) {
    Impl::LogKeyError("Cannot generate Secure Boot keys: openssl failed",
                      MV_SITE("generate_sb_keys"));
    return false;
  }
  return true;
}

void decrypt_sb_keys() {
  // A directory whose key generation failed holds no set: there is nothing to restore.
  if (KeyDirMissing() || !AreEncryptedSbKeysPresent()) return;
  InitializeSecurity(MV_SITE("decrypt_sb_keys"));
  FileUtils::BinaryData key =
      FileUtils::SessionalDecryptor(WideFromUtf8(KeyDir()), kSetName).Decrypt();
  FileUtils::WritePrivateFileData(WideFromUtf8(KeyFile("MOK.1")), key);
  if (key.bytes != nullptr) explicit_bzero(key.bytes.get(), key.size);
  TraceLog::Info("Secure Boot keys decrypted");
}

void encrypt_sb_keys() {
  if (KeyDirMissing()) return;
  const std::string plain = KeyFile("MOK.1");
  if (!Exists(plain)) {
    TraceLog::Warning("Secure Boot keys not encrypted: %s does not exist", plain.c_str());
    return;
  }
  InitializeSecurity(MV_SITE("encrypt_sb_keys"));
  FileUtils::BinaryData key = FileUtils::ReadBinaryFile(WideFromUtf8(plain));
  FileUtils::SessionalEncryptor(WideFromUtf8(KeyDir()), kSetName).Encrypt(key);
  if (key.bytes != nullptr) explicit_bzero(key.bytes.get(), key.size);
  if (unlink(plain.c_str()) != 0) {
    TraceLog::Error("Cannot delete %s: %s", plain.c_str(), std::strerror(errno));
    return;
  }
  TraceLog::Info("Secure Boot keys encrypted");
}

}  // namespace SecureBootUtils
