// The product description install.xml of the resource archive, read by the installer object
// (product elements and features) and by the registry clean-up (the features' registry
// values). Tests replace it through install_xml_testing.h.
//
//   std::unique_ptr<si_file> file = OpenInstallXml();   // null when the archive lacks it
#pragma once

#include <memory>

#include "files/iface/file.h"

std::unique_ptr<si_file> OpenInstallXml();
