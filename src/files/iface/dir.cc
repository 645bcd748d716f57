/*
 * Supplies the default behaviour of optional directory operations. Nearly all of it refuses: it
 * stores a not-supported error in the object and, where there is a result, hands back null, zeroes
 * or empty text. ResolveSymLinks alone does real work, through the object's own OpenDir.
 */
#include "files/iface/dir.h"

#include <new>

#include "files/iface/file_errors.h"

namespace {
constexpr const char* kDirHeader = "core/include/file/dir";
constexpr const char* kDirSource = "core/file/dir";

Common::Error NotSupported(const char* source, const char* function, std::uint32_t line) {
  return MakeFileError(
      FileError::kNotSupported,
      Common::ErrorSite{Common::SiteFileBase(source) + line, source, function, line});
}
// A macro, so that __LINE__ is the line of the refusing method; inside NotSupported it would be
// the same for each caller.
#define MV_NOT_SUPPORTED(source, function) NotSupported((source), (function), __LINE__)
}  // namespace

i_dir* i_dir::OpenSpecialDir(std::uint32_t) {
  SetLastError(MV_NOT_SUPPORTED(kDirHeader, "OpenSpecialDir"));
  return nullptr;
}

void i_dir::GetDriveSize(std::uint64_t& total, std::uint64_t& free, std::uint64_t& available) {
  total = free = available = 0;
  SetLastError(MV_NOT_SUPPORTED(kDirSource, "GetDriveSize"));
}

void i_dir::GetVolumeLabel(char16_t* buffer, std::size_t count) {
  if (buffer != nullptr && count != 0) buffer[0] = 0;
  SetLastError(MV_NOT_SUPPORTED(kDirSource, "GetVolumeLabel"));
}

void i_dir::EnableNotification(dir_notification_callback*) {
  SetLastError(MV_NOT_SUPPORTED(kDirHeader, "EnableNotification"));
}

// The caller gets both objects or neither, so a failed clone releases the opened directory first.
// A null id is no failure: it gives the directory with a null identifier, so success shows in the
// first member alone.
std::pair<i_dir*, file_identifier*> i_dir::ResolveSymLinks(const file_identifier* id) {
  i_dir* dir = OpenDir(u".");
  if (dir == nullptr) return {nullptr, nullptr};
  file_identifier* clone = nullptr;
  if (id != nullptr) {
    clone = id->Clone();
    if (clone == nullptr) {
      delete dir;
      SetLastError(
          MakeFileError(FileError::kNoMemory, MV_ERROR_SITE_IN(kDirSource, "ResolveSymLinks")));
      return {nullptr, nullptr};
    }
  }
  return {dir, clone};
}

// Repeated in si_dir, ri_dir and rio_dir because each narrows the return type to its own
// interface; the inherited version returns a plain i_dir*.
si_dir* si_dir::OpenSpecialDir(std::uint32_t) {
  SetLastError(MV_NOT_SUPPORTED(kDirHeader, "OpenSpecialDir"));
  return nullptr;
}

ri_dir* ri_dir::OpenSpecialDir(std::uint32_t) {
  SetLastError(MV_NOT_SUPPORTED(kDirHeader, "OpenSpecialDir"));
  return nullptr;
}

rio_dir* rio_dir::OpenSpecialDir(std::uint32_t) {
  SetLastError(MV_NOT_SUPPORTED(kDirHeader, "OpenSpecialDir"));
  return nullptr;
}

// The o_dir defaults return nothing, so a refusal shows only in the stored error.
void o_dir::CreateHardLink(const char16_t*, const char16_t*) {
  SetLastError(MV_NOT_SUPPORTED(kDirHeader, "CreateHardLink"));
}

void o_dir::CreateSymLink(const char16_t*, const char16_t*) {
  SetLastError(MV_NOT_SUPPORTED(kDirHeader, "CreateSymLink"));
}

void o_dir::SetAccessRights(const char16_t*, const AccessRights*) {
  SetLastError(MV_NOT_SUPPORTED(kDirHeader, "SetAccessRights"));
}

void o_dir::SetDOSAttributes(const char16_t*, std::uint32_t) {
  SetLastError(MV_NOT_SUPPORTED(kDirHeader, "SetDOSAttributes"));
}

void o_dir::SetUnixPermissions(const char16_t*, std::uint32_t) {
  SetLastError(MV_NOT_SUPPORTED(kDirHeader, "SetUnixPermissions"));
}

void o_dir::SetUnixOwner(const char16_t*, std::uint32_t, std::uint32_t) {
  SetLastError(MV_NOT_SUPPORTED(kDirHeader, "SetUnixOwner"));
}

void o_dir::CreateDeviceNode(const char16_t*, std::uint32_t, std::uint32_t, std::uint32_t,
                             std::uint32_t) {
  SetLastError(MV_NOT_SUPPORTED(kDirHeader, "CreateDeviceNode"));
}
