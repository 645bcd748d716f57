// Temporary resources: members of the program's resource archive that must exist as
// real files while the program runs. A TemporaryDirectory is a new private directory
// (mode 0700, a random GUID name) under /var/lib/<maker>/Temp/, removed with its
// contents when the object goes (when asked to); TemporaryResources extracts archive
// members into it; CertificateBundle holds the extracted CA bundle for the HTTP layer.
//
//   CertificateBundle bundle;                       // throws Common::Error
//   curl_easy_setopt(h, CURLOPT_CAINFO, bundle.GetLocation().c_str());
//
// Everything here throws Common::Error; objects are used by one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "core/text/common_string.h"
#include "files/iface/dir.h"

// The default temporary path, "/var/lib/" + maker + "/Temp/" (with the trailing '/').
Common::String GetDefaultTempDirPath();

// A new random GUID in its text form (upper case, 8-4-4-4-12, no braces).
Common::String NewGuidString();

// Creates the directory `name` (mode 0700) in `base` (empty: GetDefaultTempDirPath;
// relative: from the working directory), which is created with its parents when
// missing, and opens it. A directory of that name that exists already is not taken
// over: the error 0x40013 is thrown.
std::unique_ptr<rio_dir> PrepareLocation(const Common::String& base, const Common::String& name);

namespace EnterpriseInstaller {

class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(bool removeOnDestroy);
  virtual ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  // The directory's full path, ending with its separator.
  Common::String GetPath() const;

 protected:
  rio_dir& Directory() const { return *dir_; }

 private:
  std::unique_ptr<rio_dir> dir_;
  bool removeOnDestroy_;
};

class TemporaryResources : public TemporaryDirectory {
 public:
  using TemporaryDirectory::TemporaryDirectory;

  // Extracts the archive member (language search) into the file `target` of the
  // directory and returns GetPath() + target. Targets that are empty, absolute or hold
  // a ".." component are refused.
  Common::String ExtractFile(const Common::String& member, const Common::String& target);
  Common::String ExtractFile(const Common::String& member) { return ExtractFile(member, member); }

 private:
  void ExtractZipFile(const Common::String& member, const Common::String& target);
};

}  // namespace EnterpriseInstaller

// The archive's CA bundle "cert_bundle.pem" extracted into a temporary directory that
// disappears with the object.
class CertificateBundle {
 public:
  CertificateBundle();
  // The bundle file's full path in UTF-8.
  std::string GetLocation() const;

 private:
  std::unique_ptr<EnterpriseInstaller::TemporaryResources> resources_;
};
