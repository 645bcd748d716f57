// Where the product lives on the machine, from the named strings of the resource archive
// (defaults when a string is absent), and the free-space log line of the run.
//
//   GetProductLibDir();          // "/usr/lib/Tolvane"
//   GetSystemLibsConfigPath();   // "/usr/lib/Tolvane/system_libs/config"
#pragma once

#include <string>

// The library directory ("/usr/lib") + "/" + brand_name (default "Tolvane").
const std::string& GetProductLibDir();
const std::string& ProductLibDir();
// The library directory + "/" + product_family_short_name (default "KeepAndMend").
const std::string& GetProductFamilyDir();
const std::string& ProductFamilyDir();
// The family directory + "/Common".
const std::string& GetFamilyCommonDir();
// The library directory + "/system_libs", and its exported-variables file "config".
std::string GetSystemLibsDir();
std::string GetSystemLibsConfigPath();
// The family directory + "/role_is_dms" (empty with an empty family directory).
std::string GetDmsRoleFilePath();

// Appends the line (ending in a line feed) to the exported-variables file unless a line of
// the file already holds it; nothing happens when the file cannot be opened.
void AppendSystemLibsConfigLine(const char* line);
// The same on the file at `path`.
void AppendConfigLineOnce(const std::string& path, const char* line);

// Where a library or data file of the run is: with installed files the product's
// uninstall directory + name (not checked), else the archive member `resource` (null:
// `name`) extracted under `name` into the run's private directory.
std::string GetInstallSO(const char* name, bool useInstalledFiles, const char* resource);

// Logs "Available space for" and the free KiB of /usr/lib, /var/lib, /tmp, /var/tmp and
// /opt as df reports them ("?" when it cannot).
void LogAvailableSpace();
