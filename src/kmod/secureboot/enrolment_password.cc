/*
 * Turns the enrolment password into a salted SHA-512 crypt line and stores it as a key file. The
 * caller gets the password from SecureBootEnrolmentPassword and hands it to WritePasswordHash,
 * which draws a new salt for each call, hashes, and writes through WriteKeyFile. Failures on the
 * way are returned as errors under one code.
 */
#include "kmod/secureboot/enrolment_password.h"

#include <crypt.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "kmod/secureboot/secure_boot_impl.h"
#include "resource/string_resource.h"

namespace {

constexpr const char* kSource = "kmod/secureboot/enrolment_password";
constexpr std::uint32_t kKeyError = 0x2E40003;
constexpr std::size_t kSaltBytes = 16;

// The crypt state, wiped when it goes: it held the password.
struct CryptState {
  crypt_data data{};
  // explicit_bzero is used because a compiler may drop a plain memset on an object about to die.
  ~CryptState() { explicit_bzero(&data, sizeof data); }
};

// An `errnoValue` of 0 means that no system error belongs to the failure.
Common::Error HashError(const char* text, int errnoValue) {
  Common::Error error(kKeyError, text, MV_SITE("WritePasswordHash"));
  if (errnoValue != 0) Common::AddPosixError(error, errnoValue);
  return error;
}

}  // namespace

std::string SecureBootEnrolmentPassword() {
  return FindStringResourceUtf8("secure_boot_enrolment_password", "");
}

Common::Error WritePasswordHash(int dir, const char* name, const std::string& password) {
  if (password.empty()) return HashError("The enrolment password is empty", 0);
  unsigned char random[kSaltBytes];
  // Fewer bytes than asked for count as a failure too.
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    return HashError("No random bytes for the password's salt", errno);
  }
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$6$", 0, reinterpret_cast<const char*>(random), sizeof random, salt,
                       sizeof salt) == nullptr) {
    return HashError("crypt_gensalt_rn failed", errno);
  }
  // The structure is large, so it lives on the heap; its destructor wipes it on every return
  // below.
  auto state = std::make_unique<CryptState>();
  const char* hash = crypt_r(password.c_str(), salt, &state->data);
  // A failed crypt returns a text starting with '*'.
  if (hash == nullptr || std::strncmp(hash, "$6$", 3) != 0)
    return HashError("crypt_r failed", errno);
  const std::string line = std::string(hash) + "\n";
  // WriteKeyFile reports failure by throwing, while this function returns its errors.
  try {
    SecureBootUtils::Impl::WriteKeyFile(
        dir, name, reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  } catch (const Common::Error& error) {
    return error;
  }
  return {};
}
