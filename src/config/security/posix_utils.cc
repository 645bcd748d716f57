/*
 * Looks up a user id in the system's password database and returns the login name as a
 * Common::String, growing the lookup buffer as needed.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "config/security/security_core_impl.h"
#include "config/security/security_errors.h"
#include "resource/oem_converter.h"

namespace {

constexpr const char* kSource = "enterprise/common/security/core/impl/posix_utils";

constexpr std::size_t kLargestPasswdBuffer = 0x100000;

}  // namespace

std::size_t PasswdBufferSize(long reported) {
  // Casting makes -1 huge and the subtraction wraps 0, so both take the 0x4000 default; 1 to
  // 0x100000 pass unchanged.
  if (static_cast<unsigned long>(reported) - 1 >= kLargestPasswdBuffer) return 0x4000;
  return static_cast<std::size_t>(reported);
}

Common::String ResolveUserName(std::uint32_t uid, const Common::ErrorSite& caller) {
  std::size_t size = PasswdBufferSize(sysconf(_SC_GETPW_R_SIZE_MAX));
  std::vector<char> buffer;
  struct passwd entry {};
  struct passwd* found = nullptr;
  int result = 0;
  for (;;) {
    buffer.assign(size, '\0');
    result = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    // Starting at 0x4000, doubling ends with one last try at 0x200000.
    if (result != ERANGE || size > kLargestPasswdBuffer) break;
    size *= 2;
  }
  // An unknown uid gives result 0 with found null, so that error carries no POSIX cause.
  if (result != 0 || found == nullptr) {
    Common::Error error =
        Security::MakeError(Security::kCannotResolveUser, MSG_SECURITY_CANNOT_RESOLVE_USER,
                            {Security::Decimal(uid)}, caller);
    if (result != 0) Common::AddPosixError(error, result, MV_SITE("ResolveUserName"));
    throw error;
  }
  Common::String name;
  // pw_name points into buffer, so it is converted before buffer goes.
  ConvertFromOemCodepage(name, found->pw_name, std::strlen(found->pw_name));
  return name;
}
