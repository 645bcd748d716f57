/*
 * Creates private directories with random names and copies archive members into them as real
 * files. CertificateBundle builds a TemporaryResources, whose base class obtains a directory from
 * PrepareLocation before anything can be extracted; extraction then streams a member into a file
 * there. Failures are collected from the file layer's objects, which store their errors, and
 * rethrown as exceptions, so each step is checked on the object that holds its error.
 */
#include "resource/temp_resources.h"

#include "core/catalogue/message_ids.h"
#include "core/crypto/guid.h"
#include "core/error/error.h"
#include "core/text/utf.h"
#include "files/iface/file_errors.h"
#include "files/posix/posix_dir.h"
#include "files/util/file_utils.h"
#include "resource/resource_files.h"

namespace {

constexpr char16_t kBundleMember[] = u"cert_bundle.pem";
constexpr char16_t kTempSubdirectory[] = u"Temp";
constexpr std::uint32_t kInternalError = 0x624E20;
constexpr std::size_t kCopyBlock = 65536;
// A fresh GUID name that exists already was made by somebody else: take another.
constexpr int kNameAttempts = 8;

constexpr const char* kPathsSource = "enterprise/installer/resource_temp_dir/paths";
constexpr const char* kDirectorySource =
    "enterprise/installer/resource_temp_dir/temporary_directory";
constexpr const char* kResourcesSource =
    "enterprise/installer/resource_temp_dir/temporary_resources";

Common::ErrorSite Site(const char* file, const char* function, std::uint32_t line) {
  return Common::ErrorSite{Common::SiteFileBase(file) + line, file, function, line};
}

Common::Error InternalError(const Common::ErrorSite& site) {
  return Common::Error(kInternalError, GetMessageStringW(MSG_INTERNAL_ERROR), site);
}

// The object's stored error (taken), or an internal error when it holds none.
[[noreturn]] void ThrowStored(file_object& object, const Common::ErrorSite& site) {
  Common::Error error = object.TakeLastError();
  if (!error.Failed()) error = InternalError(site);
  throw error;
}

// Looks at the error and then at each reason below it, as the wanted code may be wrapped in an
// outer error. The parameter is a copy, so the caller's error still has its full chain when it is
// rethrown.
bool ChainHolds(Common::Error error, std::uint32_t code) {
  for (; error.Head() != nullptr; error = error.Reason()) {
    if (error.Code() == code) return true;
  }
  return false;
}

// Ends with the directory object's separator.
Common::String WithSeparator(const char16_t* path, i_dir& dir) {
  // A null or empty path gives the separator alone; "/var/lib" becomes "/var/lib/", and a path
  // that already ends with it is unchanged.
  Common::String text = path != nullptr ? path : u"";
  if (text.empty() || text.back() != dir.GetSeparator()) text.push_back(dir.GetSeparator());
  return text;
}

// A target must stay inside the directory: not empty, not absolute, no ".." component.
bool SafeTargetName(const Common::String& target) {
  if (target.empty() || target.front() == u'/') return false;
  std::size_t start = 0;
  // Compares whole components: "a/../b" yields "a" and then "..", which is refused, while "..a"
  // passes. After the last component `start` is size + 1, which ends the loop before compare could
  // be given a position past the end.
  while (start <= target.size()) {
    std::size_t end = target.find(u'/', start);
    if (end == Common::String::npos) end = target.size();
    if (target.compare(start, end - start, u"..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

Common::String GetDefaultTempDirPath() {
  std::unique_ptr<rio_dir> cwd(OpenCurrentDir());
  if (!cwd) throw InternalError(Site(kPathsSource, "GetDefaultTempDirPath", 32));
  std::unique_ptr<rio_dir> special(cwd->OpenSpecialDir(SpecialDir::kVarLib));
  // A null result leaves its error in the object that was asked, cwd; an object that was returned
  // but failed holds its own error.
  if (!special) ThrowStored(*cwd, Site(kPathsSource, "GetDefaultTempDirPath", 32));
  if (special->Failed()) ThrowStored(*special, Site(kPathsSource, "GetDefaultTempDirPath", 32));
  Common::String path = WithSeparator(special->GetDirPath(), *special);
  path += GetMessageStringW(MSG_MAKER_NAME);
  path.push_back(special->GetSeparator());
  path += kTempSubdirectory;
  path.push_back(special->GetSeparator());
  return path;
}

Common::String NewGuidString() {
  Common::Guid guid;
  Common::Guid::Generate(guid, 0);
  const std::string text = Common::Guid::ToString(guid);
  // The GUID text is plain ASCII, so widening it character by character is exact.
  return Common::String(text.begin(), text.end());
}

std::unique_ptr<rio_dir> PrepareLocation(const Common::String& base, const Common::String& name) {
  const Common::ErrorSite site = Site(kDirectorySource, "PrepareLocation", 38);
  std::unique_ptr<rio_dir> cwd(OpenCurrentDir());
  if (!cwd) throw InternalError(site);
  const Common::String path = base.empty() ? GetDefaultTempDirPath() : base;
  std::unique_ptr<rio_dir> parent(cwd->OpenDir(path.c_str()));
  if (!parent || cwd->Failed()) ThrowStored(*cwd, site);
  if (parent->Failed()) ThrowStored(*parent, site);
  // The base may exist already, but the final directory may not. It is therefore made by a
  // separate CreateDir, whose failure on an existing name is what keeps a foreign directory from
  // being used.
  if (Common::Error error = CreateDirRecursive(*parent, nullptr)) throw error;
  const AccessRights privateRights{0, 0700};
  parent->CreateDir(name.c_str(), &privateRights);
  if (parent->Failed()) ThrowStored(*parent, site);
  std::unique_ptr<rio_dir> dir(parent->OpenDir(name.c_str()));
  if (!dir || dir->Failed()) {
    // The error is taken before the new directory is removed, since RemoveDir works on the same
    // parent and could replace it.
    Common::Error error = dir ? dir->TakeLastError() : parent->TakeLastError();
    if (!error.Failed()) error = InternalError(site);
    parent->RemoveDir(name.c_str());
    throw error;
  }
  return dir;
}

namespace EnterpriseInstaller {

TemporaryDirectory::TemporaryDirectory(bool removeOnDestroy) : removeOnDestroy_(removeOnDestroy) {
  // PrepareLocation returns a directory or throws, so the loop ends with dir_ set, and the other
  // methods use it without a null test. Only a name that exists already leads to another GUID;
  // other errors, and the eighth collision, go to the caller.
  for (int attempt = 1; !dir_; ++attempt) {
    try {
      dir_ = PrepareLocation(Common::String(), NewGuidString());
    } catch (const Common::Error& error) {
      if (attempt == kNameAttempts || !ChainHolds(error, FileError::kExists)) throw;
    }
  }
}

TemporaryDirectory::~TemporaryDirectory() {
  // Without the flag the directory and its files stay on disk after the object is gone.
  if (removeOnDestroy_) RemoveDirRecursive(*dir_, false);
}

Common::String TemporaryDirectory::GetPath() const {
  return WithSeparator(dir_->GetDirPath(), *dir_);
}

Common::String TemporaryResources::ExtractFile(const Common::String& member,
                                               const Common::String& target) {
  ExtractZipFile(member, target);
  return GetPath() + target;
}

void TemporaryResources::ExtractZipFile(const Common::String& member,
                                        const Common::String& target) {
  const Common::ErrorSite site = Site(kResourcesSource, "ExtractZipFile", 44);
  // Checked before anything is opened, so a refused name creates no file; the name is attached to
  // the error as a parameter.
  if (!SafeTargetName(target)) {
    throw Common::Error(kInternalError, GetMessageStringW(MSG_INTERNAL_ERROR),
                        {Common::ErrorParam::Wide("name", target)}, site);
  }
  std::unique_ptr<si_file> source = OpenResourceFile(member.c_str());
  if (!source || source->Failed()) throw InternalError(site);
  rio_dir& dir = Directory();
  std::unique_ptr<rio_file> output(dir.Create(target.c_str(), true, nullptr));
  if (!output) ThrowStored(dir, site);
  if (output->Failed()) ThrowStored(*output, site);
  // Copies in blocks of 64 KiB. A failure here leaves a partial file, which goes only when the
  // directory itself is removed.
  if (Common::Error error = CopyFileData(source.get(), output.get(), kCopyBlock)) throw error;
  // Closes the output before returning, so the path ExtractFile hands out names a finished file.
  output.reset();
  source.reset();
}

}  // namespace EnterpriseInstaller

CertificateBundle::CertificateBundle()
    : resources_(std::make_unique<EnterpriseInstaller::TemporaryResources>(true)) {
  // A failed extraction destroys resources_ again, and with it the directory.
  resources_->ExtractFile(kBundleMember);
}

std::string CertificateBundle::GetLocation() const {
  // ExtractFile with one argument uses the member's name as the target, so this is the path the
  // constructor wrote.
  const Common::String path = resources_->GetPath() + kBundleMember;
  return Utf8FromWide(path);
}
