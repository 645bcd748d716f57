// What is installed of the product family before this installation: each installed
// uninstaller is asked for its product record (older ones for their version only), then the
// agent core's version file, then the versions of the product's packages in the rpm
// database. None of them raises: what cannot be read gives the zero record (TB_UNKNOWN), a
// missing uninstaller without metadata TB_NONE. And the question an edition switch asks.
//
//   CollectProductInfos(GetProductLibDir());            // once, at start-up
//   ProductInfo installed = GetInstalledProductInfo(dir + "/uninstall", dir + "/uninstall.xml");
//   if (installed.edition == TB_UNKNOWN) installed = DetectProductByVersionFile();
#pragma once

#include <set>
#include <string>
#include <vector>

#include "run/product/product_info.h"

// What the uninstaller prints for --product-info when it exits with 0 and knows the option
// (no "Usage:" in its answer), else empty.
std::string QueryUninstallerProductInfo(const std::string& uninstaller);
// Asks every file named "uninstall" below the directory and keeps each answer by path for
// GetInstalledProductInfo.
void CollectProductInfos(const std::string& directory);
// The record of the product whose uninstaller and uninstall metadata these are.
ProductInfo GetInstalledProductInfo(const std::string& uninstaller, const std::string& metadata);
// From the agent core's "installer.version" below its home directory.
ProductInfo DetectProductByVersionFile();

// The versions of the installed packages of a name as the rpm install method knows them;
// false when it cannot tell.
class RpmVersionSource {
 public:
  virtual ~RpmVersionSource() = default;
  virtual bool GetInstalledVersions(const std::string& name,
                                    std::vector<std::string>& versions) = 0;
};
// The highest version above 10 with a build of the packages' installed versions; the zero
// record without a source (the install method is not rpm) or without such a version.
ProductInfo DetectProductByRpmDb(RpmVersionSource* rpm, const std::set<std::string>& names);

// Asks whether to go on with the switch of the installed product's edition; true to go on
// (the default, and the unattended answer).
bool ConfirmEditionSwitch(const ProductInfo& installed);
