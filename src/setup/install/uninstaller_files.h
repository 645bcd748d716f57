// The files an installation places in the product's uninstall directory so that the
// installed uninstaller can run without the package bundle: rpm configuration, the
// distribution table, the libraries it loads, the OpenSSL set, itself, and the wrapper
// with the uninstall metadata.
//
//   BuildUninstallerFileList(installer);   // 16 custom files of the main transaction
#pragma once

#include <vector>

#include "run/support/install_view.h"

// The list for the directory, in the order they are written.
std::vector<UninstallerFile> UninstallerFileList(const std::string& directory);
// Appends that list for the installer's uninstall directory to its main transaction.
void BuildUninstallerFileList(InstallerView& installer);
