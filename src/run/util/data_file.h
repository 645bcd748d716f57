// Data files of the run: a named member of the resource archive, else of the package bundle
// (--packages-bundle), copied into a directory, and the integrity test of a bundle in script
// form (a shell header whose MD5 line covers the appended package archive).
//
//   std::string path = ExtractResourceFile(GetTempDir(), "def_config", nullptr);
//   ...                                    // the caller reads and deletes the copy
//
// In a directory others may write to (the default "/var/tmp"), the copy goes into a private
// subdirectory of the run, made new and never through a link; it is removed with the run's
// temporary files.
#pragma once

#include <cstdint>
#include <string>

#include "files/iface/file.h"

// Copies the member `name` into `directory` as `target` (null: `name`); the path of the copy.
// NoResourceError "Data file %s is not found." when neither the archive nor the bundle holds
// it; FatalError for a directory that cannot be used, a copy that cannot be made or written,
// and a bundle that fails its test.
std::string ExtractResourceFile(const std::string& directory, const char* name, const char* target);
// Copies the open source, the data file `name` of `origin` ("The package bundle \"<path>\""),
// into the open destination. FatalError "<origin> is damaged: <name> cannot be read." when
// the source cannot be read whole, "Copy file error, please check free space on ..." when
// the destination cannot be written.
void CopyResourceToFile(const std::string& name, i_file& source, o_file& destination,
                        const std::string& origin);

// Tests a script-form bundle once per path and process (other bundles are not tested);
// FatalError when it is unreadable or its data part does not have the header's digest.
// The file is at its start afterwards.
void CheckInstallerDataFile(ri_file& file, const std::string& path);

enum class InstallerSizeField { kInstallerSize, kInstallerDataSize };
// The number after "let INSTALLER_SIZE=" or "let INSTALLER_DATA_SIZE=" in the header;
// FatalError "File %s has invalid content." when the text is absent or the number is not
// above 0.
std::int64_t ReadInstallerSizeField(const std::string& header, const std::string& path,
                                    InstallerSizeField field);
