#include "run/util/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "core/linux/system_paths.h"
#include "core/text/utf.h"
#include "files/posix/posix_dir.h"
#include "files/posix/posix_file.h"
#include "files/util/file_copy.h"
#include "files/zip/zip_file.h"
#include "resource/resource_files.h"
#include "run/errors/installer_error.h"
#include "run/options/setup_options.h"
#include "run/util/resource_extract.h"
#include "run/util/trusted_dirs.h"

namespace {

// Only we may enter it: files can be made there under their own names.
bool IsPrivateToUs(const struct stat& info) {
  return info.st_uid == geteuid() && (info.st_mode & 022) == 0;
}

// The run's private subdirectory for copies meant for a shared directory: below it when
// nobody can move our entries there, else below the extraction base directory.
std::string SharedDirectoryShelter(const std::string& directory) {
  static std::map<std::string, std::string> shelters;
  std::string& shelter = shelters[directory];
  if (IsOwnPrivateDirectory(shelter)) return shelter;
  const std::string base = IsSafeBaseDirectory(directory) ? directory : GetExtractBaseDir();
  shelter = MakeRunPrivateDirectory(base, "mvsetup-data.");
  if (shelter.empty()) RaiseFatalError("Open temp dir %s error.", directory.c_str());
  return shelter;
}

// A file name of its own: no path, nothing that leaves the directory.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

Common::String Widen(const char* text) {
  Common::String wide;
  for (const char* p = text; *p != '\0'; ++p) wide.push_back(static_cast<unsigned char>(*p));
  return wide;
}

// The bundle's member, or null when there is no bundle, it is no zip archive or it lacks
// the member. A bundle that fails its test raises.
std::unique_ptr<i_file> OpenBundleMember(const char* name) {
  const TextOption& bundlePath = Options().packagesBundle;
  if (!bundlePath) return nullptr;
  posix_dir errors("/");
  std::unique_ptr<ri_file> bundle(OpenPosixFile(errors, bundlePath->c_str(), O_RDONLY, true, 0));
  if (!bundle) return nullptr;
  CheckInstallerDataFile(*bundle, *bundlePath);
  std::unique_ptr<si_dir> zip = OpenZipDir(std::move(bundle));
  if (!zip) return nullptr;
  return std::unique_ptr<i_file>(zip->OpenI(Widen(name).c_str(), true));
}

// An open data file and where it comes from, as a message names it.
struct DataSource {
  std::unique_ptr<i_file> file;
  std::string origin;
};

DataSource OpenDataSource(const char* name) {
  if (std::unique_ptr<si_file> member = OpenResourceFileA(name)) {
    return {std::move(member), "The program's resource archive"};
  }
  std::unique_ptr<i_file> member = OpenBundleMember(name);
  if (!member) {
    NoResourceError error;
    error.Format("Data file %s is not found.", name);
    throw error;
  }
  return {std::move(member), "The package bundle \"" + *Options().packagesBundle + "\""};
}

}  // namespace

std::string ExtractResourceFile(const std::string& directory, const char* name,
                                const char* target) {
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    RaiseFatalError("Open temp dir %s error.", directory.c_str());
  }
  const std::string fileName = target != nullptr ? target : (name != nullptr ? name : "");
  const bool shared = !IsPrivateToUs(info);
  const std::string place = shared ? SharedDirectoryShelter(directory) : directory;
  const std::string path = place + "/" + fileName;
  const DataSource source = OpenDataSource(name != nullptr ? name : "");
  if (!IsPlainFileName(fileName)) RaiseFatalError("Create temp file %s error.", path.c_str());
  // In our own shelter a name is always made new: a leftover of this run goes first.
  if (shared) unlink(path.c_str());
  const int flags = shared ? O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW : O_RDWR | O_CREAT | O_TRUNC;
  posix_dir errors(place);
  std::unique_ptr<rio_file> destination(OpenPosixFile(errors, path.c_str(), flags, true, 0644));
  if (!destination) RaiseFatalError("Create temp file %s error.", path.c_str());
  try {
    CopyResourceToFile(name != nullptr ? name : "", *source.file, *destination, source.origin);
  } catch (...) {
    destination.reset();
    unlink(path.c_str());
    throw;
  }
  return path;
}

void CopyResourceToFile(const std::string& name, i_file& source, o_file& destination,
                        const std::string& origin) {
  if (Processor::CopyFile(destination, source)) return;
  // A member that cannot be read whole (its checksum or its size does not hold) is damage
  // of its archive; only a failed write means the disk.
  if (source.Failed())
    RaiseFatalError("%s is damaged: %s cannot be read.", origin.c_str(), name.c_str());
  const TextOption& tmpDir = Options().tmpDir;
  RaiseFatalError(
      "Copy file error, please check free space on \"%s\" and root(/).",
      tmpDir ? tmpDir->c_str() : Common::GetSystemPathC(Common::SystemPath::kDefaultTempDir));
}
