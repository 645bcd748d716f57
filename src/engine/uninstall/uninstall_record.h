// The uninstall records of the installed products of the family: the directories named
// "uninstall" below the product library directory whose "uninstall" program is executable,
// and the "uninstall.xml" in each, read for the packages the product installed.
//
//   for (const std::string& dir : FindInstalledUninstallers()) {
//     std::set<std::string> names;
//     GetInstalledPackagesList(dir, names);
//   }
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/text/common_string.h"
#include "files/iface/file.h"
#include "files/xml/xml_tag.h"

// "<library>/<entry>/uninstall" for every entry of the library directory (names beginning
// with a dot left out) whose "uninstall/uninstall" is executable, in name order; empty
// when the directory cannot be read.
std::vector<std::string> FindInstalledUninstallers();
std::vector<std::string> FindInstalledUninstallersIn(const std::string& libraryDir);

// The existing "<directory>/uninstall.xml", open for reading and writing; null when it
// cannot be opened. A relative directory starts from the working directory.
std::unique_ptr<rio_file> OpenUninstallXmlIn(const Common::String& directory);

// The document of the directory's uninstall.xml, read only; null when the file cannot be
// opened (`exists` false) or read (`exists` true).
std::unique_ptr<XmlTag> LoadUninstallXmlIn(const std::string& directory, bool* exists);

// Adds the name of every "package" element of the directory's uninstall.xml (UTF-8). A
// missing file adds nothing; one that cannot be read adds nothing and logs a warning.
void GetInstalledPackagesList(const std::string& directory, std::set<std::string>& names);
