// The pool of every package a run knows: the RPM files of the package bundle, extracted
// into a private temporary directory ("RPMS.XXXXXX" below the run's temporary directory),
// or the packages the uninstall metadata describes. Package lists of the features are read
// from this pool.
//
//   PackageManager pool;
//   pool.LoadFromDirectory(*bundleZip);          // one package per ".rpm" entry
//   PackageList agent(pool, *featureDef, false);
#pragma once

#include <string>

#include "engine/package/package.h"
#include "files/iface/dir.h"

class PackageManager : public PackageList {
 public:
  PackageManager() : PackageList(false) {}
  // Deletes every package (their extracted files with them), then the directory.
  ~PackageManager() override;

  // The temporary directory, made on first use; FatalError "Failed to create temporary file
  // '{0}': {1}" when it cannot be made.
  const std::string& GetTempDir();
  // A PackageDescr for every "package" child of the element.
  void AddFromXml(const XmlTag& element);
  // A package for every entry whose name ends in ".rpm" (more than those four characters)
  // and is no directory; true when at least one was loaded. On systems flagged
  // LV_NO_DKMS_CLOUD_LINUX the dkms packages are passed over.
  bool LoadFromDirectory(i_dir& directory);

 private:
  std::string tempDir_;
};
