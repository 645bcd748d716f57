// Writing a configuration document back. The file is replaced through a temporary file
// and a rename, so that a full disk, a failing write or a writer killed half-way leaves the
// old file whole: reg.yml and oauth.yml hold the machine's registration.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ios>
#include <memory>
#include <sstream>
#include <system_error>

#include "agentcore/config/config_lock_impl.h"
#include "agentcore/config/config_parser.h"
#include "agentcore/config/home_path.h"
#include "core/text/utf.h"
#include "files/iface/file_errors.h"
#include "files/posix/posix_dir.h"
#include "files/posix/posix_file.h"
#include "files/util/replace_file.h"

namespace Osk {
namespace {

constexpr const char* kSource = "enterprise/common/ostrel_client/config";

[[noreturn]] void Fail(const std::string& path, const Common::Error& error) {
  std::string reason;
  Utf16ToUtf8(reason, error.GetText().c_str(), static_cast<std::size_t>(-1));
  for (char& c : reason) {
    if (c == '\n') c = ' ';
  }
  throw std::ios_base::failure("cannot save '" + path + "': " + reason,
                               std::make_error_code(std::io_errc::stream));
}

[[noreturn]] void FailWithErrno(const std::string& path, const char* step) {
  throw std::ios_base::failure("cannot save '" + path + "': " + step,
                               std::error_code(errno, std::generic_category()));
}

// What the new file inherits: an existing file's owner and mode, which an administrator
// may have chosen; a file holding a secret is readable by its owner only in any case.
struct Inherited {
  bool exists = false;
  struct stat info {};
};

FileUtils::CreationMode ModeOf(const Inherited& old, bool ownerOnly) {
  if (ownerOnly) return FileUtils::CreationMode::Exact(0600);
  if (old.exists) return FileUtils::CreationMode::Exact(old.info.st_mode & 07777);
  return FileUtils::CreationMode::LessUmask(0666);
}

std::unique_ptr<rio_dir> OpenDirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  Common::String wide;
  Utf8ToUtf16(wide, directory.c_str(), directory.size());
  std::unique_ptr<rio_dir> current(OpenCurrentDir());
  std::unique_ptr<rio_dir> dir(current->OpenDir(wide.c_str()));
  if (dir == nullptr) Fail(path, current->TakeLastError());
  return dir;
}

// Gives the temporary file the old file's owner; refused (and the save failed) where this
// process may not, so that the file never changes hands unnoticed.
void KeepOwner(rio_file& file, const Inherited& old, const std::string& path) {
  if (!old.exists) return;
  const int fd = dynamic_cast<posix_file&>(file).Descriptor();
  if (fchown(fd, old.info.st_uid, old.info.st_gid) != 0) FailWithErrno(path, "fchown");
}

void WriteAll(rio_file& file, const std::string& text) {
  std::uint64_t done = 0;
  if (!text.empty()) file.Write(text.data(), text.size(), done);
  if (!file.Failed() && done != text.size()) {
    file.SetLastError(MakeFileError(FileError::kWrite, MV_SITE("ConfigSave")));
  }
  if (!file.Failed()) file.Flush();
}

void ReplaceFile(const std::string& path, const std::string& text, bool ownerOnly) {
  Inherited old;
  old.exists = stat(path.c_str(), &old.info) == 0;
  std::unique_ptr<rio_dir> dir = OpenDirectoryOf(path);
  const std::string name = path.substr(path.rfind('/') + 1);
  Common::String wideName;
  Utf8ToUtf16(wideName, name.c_str(), name.size());
  FileUtils::FileReplacement replacement(*dir, wideName);
  std::unique_ptr<rio_file> temp;
  if (Common::Error e = replacement.Create(ModeOf(old, ownerOnly), temp)) Fail(path, e);
  try {
    KeepOwner(*temp, old, path);
  } catch (...) {
    temp.reset();
    replacement.Discard();
    throw;
  }
  WriteAll(*temp, text);
  Common::Error failure = temp->TakeLastError();
  temp.reset();
  if (!failure) failure = replacement.Commit();
  if (failure) {
    replacement.Discard();
    Fail(path, failure);
  }
}

}  // namespace

void ConfigSave(const ConfigParser& config) {
  std::lock_guard<std::mutex> hold(ConfigMutex());
  MakeParentDirs(GetDirName(config.path));
  std::ostringstream text;
  text << config.root;
  ReplaceFile(config.path, text.str(), config.ownerOnly);
}

}  // namespace Osk
