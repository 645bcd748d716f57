// The changing operations of posix_dir (remove, rename, create, links, owner and
// permissions), its drive sizes and its control requests.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/diag/safe_assert.h"
#include "core/linux/system_paths.h"
#include "files/iface/file_errors.h"
#include "files/linux/fs_type_name.h"
#include "files/posix/file_name.h"
#include "files/posix/posix_dir.h"
#include "files/posix/posix_file.h"

namespace {

constexpr const char* kSource = "core/file/unix/posixsp";

// Splits milliseconds since 1970, rounding down, because tv_nsec must lie in 0..999999999 and C++
// division rounds towards zero. For -1500 the division gives -1 and -500; the correction makes it
// -2 seconds plus 500000000 ns, which is again -1.5 s.
struct timespec ToTimespec(std::int64_t ms) {
  std::int64_t seconds = ms / 1000;
  std::int64_t rest = ms % 1000;
  if (rest < 0) {
    rest += 1000;
    seconds -= 1;
  }
  struct timespec t {};
  t.tv_sec = static_cast<time_t>(seconds);
  t.tv_nsec = static_cast<long>(rest * 1000000);
  return t;
}

// A value without a case gives 0, and mknod takes a node without type bits as a regular file.
mode_t TypeBits(std::uint32_t fileType) {
  switch (fileType) {
    case FileType::kRegular:
      return S_IFREG;
    case FileType::kCharDevice:
      return S_IFCHR;
    case FileType::kBlockDevice:
      return S_IFBLK;
    case FileType::kFifo:
      return S_IFIFO;
    case FileType::kSocket:
      return S_IFSOCK;
    default:
      return 0;
  }
}

// An O_PATH descriptor gives no access of its own; its name in /proc leads to its inode
// and to no other, whatever happens to the entry's name meanwhile.
std::string DescriptorPath(int fd) {
  // Works only while fd stays open in this process. The entry is itself a link, so it must go to
  // calls that follow links, as chmod does and utimensat does with flags 0.
  return Common::GetSystemPath(Common::SystemPath::kProcSelfFd) + "/" + std::to_string(fd);
}

// False, with the error stored, when the entry held open cannot be examined or is a
// symbolic link (which has no mode or times of its own to set).
bool UsableForChange(file_object& errors, int fd, const char* path, const Common::ErrorSite& site) {
  struct stat st {};
  // fstat also accepts an O_PATH descriptor, so the check holds for both kinds of descriptor the
  // callers may get.
  if (fstat(fd, &st) != 0) {
    errors.SetLastError(MakePosixFileError(FileError::kRead, path, nullptr, site));
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    errors.SetLastError(MakeFileError(FileError::kNotSupported, site));
    return false;
  }
  return true;
}

}  // namespace

// unlink takes away the name only: a symbolic link goes, its target stays. A directory is refused
// with EISDIR, which PosixFileErrorCode does not map, so the error stays kDelete; a missing entry
// becomes kNotFound.
void posix_dir::Remove(const char16_t* name) {
  std::string path;
  if (!ChangePath(name, FileError::kDelete, "Remove", path)) return;
  if (unlink(path.c_str()) != 0) {
    SetLastError(MakePosixFileError(FileError::kDelete, path.c_str(), nullptr, MV_SITE("Remove")));
  }
}

// Both names are resolved before anything changes. rename replaces an existing file under the new
// name without asking, and it cannot cross file systems: EXDEV then comes back as kRename.
void posix_dir::Rename(const char16_t* name, const char16_t* newName) {
  std::string from, to;
  if (!ChangePath(name, FileError::kRename, "Rename", from) ||
      !ChangePath(newName, FileError::kRename, "Rename", to)) {
    return;
  }
  if (rename(from.c_str(), to.c_str()) != 0) {
    SetLastError(
        MakePosixFileError(FileError::kRename, from.c_str(), to.c_str(), MV_SITE("Rename")));
  }
}

void posix_dir::CreateDir(const char16_t* name, const AccessRights* rights) {
  std::string path;
  if (!ChangePath(name, FileError::kCreate, "CreateDir", path)) return;
  // The umask still applies to either value: 0755 under a umask of 027 creates 0750.
  const mode_t mode = rights != nullptr ? rights->mode : 0755;
  if (mkdir(path.c_str(), mode) != 0) {
    SetLastError(
        MakePosixFileError(FileError::kCreate, path.c_str(), nullptr, MV_SITE("CreateDir")));
  }
}

// rmdir takes only an empty directory, and a link to a directory is refused too. ENOTEMPTY has no
// mapping of its own and is reported as kDelete.
void posix_dir::RemoveDir(const char16_t* name) {
  std::string path;
  if (!ChangePath(name, FileError::kDelete, "RemoveDir", path)) return;
  if (rmdir(path.c_str()) != 0) {
    SetLastError(
        MakePosixFileError(FileError::kDelete, path.c_str(), nullptr, MV_SITE("RemoveDir")));
  }
}

// lchown changes a symbolic link itself, not its target. An id of 0xFFFFFFFF leaves that id as it
// is. Linux can clear the set-user-ID and set-group-ID bits when the owner changes, so a caller
// that sets both must set the owner before the permissions.
void posix_dir::SetUnixOwner(const char16_t* name, std::uint32_t uid, std::uint32_t gid) {
  std::string path;
  if (!ChangePath(name, FileError::kOpen, "SetUnixOwner", path)) return;
  if (lchown(path.c_str(), uid, gid) != 0) {
    SetLastError(MakePosixFileError(FileError::kAccessDenied, path.c_str(), nullptr,
                                    MV_SITE("SetUnixOwner")));
  }
}

// The change refuses a link itself (AT_SYMLINK_NOFOLLOW), so an entry swapped for a link
// after the check cannot redirect it to another file.
void posix_dir::SetUnixPermissions(const char16_t* name, std::uint32_t mode) {
  std::string path;
  if (!ChangePath(name, FileError::kOpen, "SetUnixPermissions", path)) return;
  struct stat st {};
  // lstat, not stat: stat would describe the target, and the link test below could not succeed.
  if (lstat(path.c_str(), &st) != 0) {
    SetLastError(
        MakePosixFileError(FileError::kRead, path.c_str(), nullptr, MV_SITE("SetUnixPermissions")));
    return;
  }
  if (S_ISLNK(st.st_mode)) {
    SetLastError(MakeFileError(FileError::kNotSupported, MV_SITE("SetUnixPermissions")));
    return;
  }
  // Where the flag is not supported the call fails with EOPNOTSUPP, which is reported as
  // kNotSupported, not as the kAccessDenied given here.
  if (fchmodat(AT_FDCWD, path.c_str(), static_cast<mode_t>(mode), AT_SYMLINK_NOFOLLOW) != 0) {
    SetLastError(MakePosixFileError(FileError::kAccessDenied, path.c_str(), nullptr,
                                    MV_SITE("SetUnixPermissions")));
  }
}

// Works on the entry held open, so a rename meanwhile does not matter; path serves the error text
// only. There is no UsableForChange test as in the two methods below, because a link does have an
// owner.
void posix_dir::SetUnixOwnerOf(int fd, const char* path, std::uint32_t uid, std::uint32_t gid) {
  ClearLastError();
  if (fchownat(fd, "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
    SetLastError(
        MakePosixFileError(FileError::kAccessDenied, path, nullptr, MV_SITE("SetUnixOwnerOf")));
  }
}

void posix_dir::SetUnixPermissionsOf(int fd, const char* path, std::uint32_t mode) {
  ClearLastError();
  if (!UsableForChange(*this, fd, path, MV_SITE("SetUnixPermissionsOf"))) return;
  // fchmod refuses an O_PATH descriptor with EBADF. Only that errno leads to the second try
  // through /proc; UsableForChange has already ruled out a closed descriptor. The error stored at
  // the end carries the errno of the last call made.
  if (fchmod(fd, static_cast<mode_t>(mode)) == 0) return;
  if (errno == EBADF && chmod(DescriptorPath(fd).c_str(), static_cast<mode_t>(mode)) == 0) return;
  SetLastError(
      MakePosixFileError(FileError::kAccessDenied, path, nullptr, MV_SITE("SetUnixPermissionsOf")));
}

void posix_dir::SetTimesOf(int fd, const char* path, std::int64_t modificationTime,
                           std::int64_t accessTime) {
  ClearLastError();
  if (!UsableForChange(*this, fd, path, MV_SITE("SetTimesOf"))) return;
  // The system call wants the access time first, the reverse of this method's parameters.
  const struct timespec times[2] = {ToTimespec(accessTime), ToTimespec(modificationTime)};
  if (futimens(fd, times) == 0) return;
  // Flags are 0 because the /proc name has to be followed to reach the inode; AT_SYMLINK_NOFOLLOW
  // would aim at the /proc link itself.
  if (errno == EBADF && utimensat(AT_FDCWD, DescriptorPath(fd).c_str(), times, 0) == 0) return;
  SetLastError(MakePosixFileError(FileError::kWrite, path, nullptr, MV_SITE("SetTimesOf")));
}

void posix_dir::SetAccessRights(const char16_t* name, const AccessRights* rights) {
  // Null is a caller's mistake here, whereas CreateDir takes it as a request for the default mode.
  if (rights == nullptr) {
    MV_SAFE_ASSERT_AT("Access", kSource);
    return;
  }
  SetUnixPermissions(name, rights->mode);
}

void posix_dir::CreateDeviceNode(const char16_t* name, std::uint32_t fileType, std::uint32_t mode,
                                 std::uint32_t majorNumber, std::uint32_t minorNumber) {
  std::string path;
  if (!ChangePath(name, FileError::kCreate, "CreateDeviceNode", path)) return;
  // The path is passed twice, once as the name to create and once as the text for errors. AT_FDCWD
  // matters only if the path is relative.
  CreateDeviceNodeAt(AT_FDCWD, path.c_str(), path.c_str(), fileType, mode, majorNumber,
                     minorNumber);
}

void posix_dir::CreateDeviceNodeAt(int dirFd, const char* name, const char* path,
                                   std::uint32_t fileType, std::uint32_t mode,
                                   std::uint32_t majorNumber, std::uint32_t minorNumber) {
  ClearLastError();
  // Tested before any system call, so there is no errno to report and MakeFileError is used.
  if (fileType > FileType::kSocket) {
    SetLastError(MakeFileError(FileError::kCreate, MV_SITE("CreateDeviceNode")));
    return;
  }
  // Type bits that came with the mode are dropped, so fileType alone decides. Mode 0100644 with
  // kBlockDevice becomes 0644, then 0060644. The umask is applied to the permission part
  // afterwards.
  const mode_t node =
      (static_cast<mode_t>(mode) & ~static_cast<mode_t>(S_IFMT)) | TypeBits(fileType);
  // The device numbers count only for character and block devices; the kernel ignores them for the
  // other types. Creating a device without the privilege gives EPERM, reported as kAccessDenied.
  if (mknodat(dirFd, name, node, makedev(majorNumber, minorNumber)) != 0) {
    SetLastError(
        MakePosixFileError(FileError::kCreate, path, nullptr, MV_SITE("CreateDeviceNode")));
  }
}

void posix_dir::CreateHardLink(const char16_t* linkName, const char16_t* existingName) {
  std::string link_path, existing;
  if (!ChangePath(linkName, FileError::kCreate, "CreateHardLink", link_path) ||
      !ChangePath(existingName, FileError::kCreate, "CreateHardLink", existing)) {
    return;
  }
  // link takes the existing name first, the reverse of this method's parameters. The new name is a
  // second entry for the same inode, so both must be on one file system; EXDEV is reported as
  // kCreate.
  if (link(existing.c_str(), link_path.c_str()) == 0) return;
  // Handled apart only for its text: MakePosixFileError would pick the same code. errno has to be
  // tested before another call can change it.
  if (errno == EOPNOTSUPP) {
    SetLastError(MakeFileErrorWithText(
        FileError::kNotSupported, FileErrorText(FileError::AltText::kHardLinksNotSupported),
        MV_SITE("CreateHardLink"), link_path.c_str(), existing.c_str()));
    return;
  }
  SetLastError(MakePosixFileError(FileError::kCreate, link_path.c_str(), existing.c_str(),
                                  MV_SITE("CreateHardLink")));
}

// Only the link's own name goes through ChangePath. The target is stored as text, so it may be
// relative to the link's directory or name something that does not exist.
void posix_dir::CreateSymLink(const char16_t* linkName, const char16_t* target) {
  std::string link_path;
  if (!ChangePath(linkName, FileError::kCreate, "CreateSymLink", link_path)) return;
  CreateSymLinkAt(AT_FDCWD, link_path.c_str(), link_path.c_str(), target);
}

void posix_dir::CreateSymLinkAt(int dirFd, const char* name, const char* path,
                                const char16_t* target) {
  ClearLastError();
  const bool has_target = target != nullptr && target[0] != 0;
  const std::string system_target = has_target ? ToSystemFileName(target) : std::string();
  // A target that was given but converts to nothing is a failed conversion, and it is refused
  // before a link is made. has_target keeps this apart from a call without a target.
  if (has_target && system_target.empty()) {
    SetLastError(MakeFileError(FileError::kCreate, MV_SITE("CreateSymLink")));
    return;
  }
  if (symlinkat(system_target.c_str(), dirFd, name) == 0) return;
  if (errno == EOPNOTSUPP) {
    SetLastError(MakeFileErrorWithText(FileError::kNotSupported,
                                       FileErrorText(FileError::AltText::kSymLinksNotSupported),
                                       MV_SITE("CreateSymLink"), path, system_target.c_str()));
    return;
  }
  SetLastError(MakePosixFileError(FileError::kCreate, path, system_target.c_str(),
                                  MV_SITE("CreateSymLink")));
}

void posix_dir::GetDriveSize(std::uint64_t& total, std::uint64_t& free, std::uint64_t& available) {
  // Zeroed first, so a failure leaves zeros and not the caller's old values.
  total = free = available = 0;
  struct statfs s {};
  if (statfs(path_.c_str(), &s) != 0) {
    SetLastError(
        MakePosixFileError(FileError::kRead, path_.c_str(), nullptr, MV_SITE("GetDriveSize")));
    return;
  }
  // A block size of 0 would turn the three results into 0 and look like a full drive, so it counts
  // as a failure.
  if (s.f_bsize == 0) {
    SetLastError(MakeFileError(FileError::kRead, MV_SITE("GetDriveSize"), path_.c_str()));
    return;
  }
  // Widened to 64 bits before multiplying: 4096 * 300000000 blocks is 1228800000000 bytes, too
  // much for 32 bits. free includes blocks reserved for privileged users; available leaves them
  // out.
  const auto block = static_cast<std::uint64_t>(s.f_bsize);
  total = block * s.f_blocks;
  free = block * s.f_bfree;
  available = block * s.f_bavail;
  ClearLastError();
}

// ---- control requests ----

void posix_dir::IOCTL(void* request) {
  // The code alone selects the structure the handler casts the request to, so a code must come
  // with its own structure. Results are written back into the request; an unknown code goes on to
  // the base class.
  switch (IoctlCode(request)) {
    case FourCC("STME"):
      IoctlSetTimes(request);
      return;
    case FourCC("GSYP"):
      IoctlDeviceOfPath(request);
      return;
    case FourCC("GFST"):
      IoctlFileSystemType(request);
      return;
    case FourCC("BKUP"):
      IoctlBackup(request);
      return;
    case FourCC("RSTR"):
      IoctlRestore(request);
      return;
    default:
      i_dir::IOCTL(request);
      return;
  }
}

// A link itself is refused; the times are set without following a link, so an entry
// swapped for one after the check is not a way to another file.
void posix_dir::IoctlSetTimes(void* request) {
  auto* r = static_cast<DirSetTimesRequest*>(request);
  std::string path;
  if (!ChangePath(r->name, FileError::kOpen, "IOCTL", path)) return;
  struct stat st {};
  // lstat examines the entry itself, so a link is seen as a link and refused with kNotSupported
  // below.
  if (lstat(path.c_str(), &st) != 0) {
    SetLastError(MakePosixFileError(FileError::kRead, path.c_str(), nullptr, MV_SITE("IOCTL")));
    return;
  }
  if (S_ISLNK(st.st_mode)) {
    SetLastError(MakeFileError(FileError::kNotSupported, MV_SITE("IOCTL")));
    return;
  }
  // Access time first, as utimensat expects.
  const struct timespec times[2] = {ToTimespec(r->accessTime), ToTimespec(r->modificationTime)};
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    SetLastError(MakeFileError(FileError::kWrite, MV_SITE("IOCTL")));
    return;
  }
  ClearLastError();
}

// Finds the device even if the directory does not exist yet, by climbing to the nearest ancestor
// that does. For "/a/b" it tries "/a/b/", "/a/" and "/". The trailing slash makes stat demand a
// directory, so a plain file gives ENOTDIR and the climb goes on.
void posix_dir::IoctlDeviceOfPath(void* request) {
  auto* r = static_cast<DirDeviceRequest*>(request);
  std::string text = path_ == "/" ? path_ : path_ + "/";
  for (;;) {
    struct stat st {};
    if (stat(text.c_str(), &st) == 0) {
      r->majorNumber = major(st.st_dev);
      r->minorNumber = minor(st.st_dev);
      // This is the directory's own path, not the ancestor at which stat succeeded.
      r->path = GetDirPath();
      ClearLastError();
      return;
    }
    // Other errors, such as EACCES, end the search, since a parent's device might not be the right
    // one. The size test stops at "/" and keeps size() - 3 from wrapping below zero.
    if ((errno != ENOENT && errno != ENOTDIR) || text.size() < 3) break;
    // Starts the search before the final slash and the character in front of it: in "/a/b/" (size
    // 5) it begins at index 2, finds the slash there, and the resize leaves "/a/".
    const std::size_t slash = text.rfind('/', text.size() - 3);
    if (slash == std::string::npos) break;
    text.resize(slash + 1);
  }
  SetLastError(MakeFileError(FileError::kNotSupported, MV_SITE("IOCTL")));
}

void posix_dir::IoctlFileSystemType(void* request) {
  auto* r = static_cast<DirFileSystemRequest*>(request);
  const std::string text = path_ == "/" ? path_ : path_ + "/";
  struct statfs s {};
  if (statfs(text.c_str(), &s) != 0) {
    SetLastError(
        MakePosixFileError(FileError::kNotSupported, path_.c_str(), nullptr, MV_SITE("IOCTL")));
    return;
  }
  const char* name = GetFileSystemTypeName(static_cast<unsigned long>(s.f_type));
  std::size_t i = 0;
  // Stops one element early to leave room for the terminating 0, so a longer name is cut.
  for (; name[i] != 0 && i + 1 < sizeof r->name / sizeof r->name[0]; ++i) {
    const char c = name[i];
    // Upper-cases ASCII letters by hand, independent of the locale: "ext4" becomes "EXT4".
    r->name[i] = static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  r->name[i] = 0;
}
