// The rpm database the product's packages go into, and the questions asked of it. On a
// system whose rpm database does not know the base system (Debian with rpm), the product
// keeps its packages in a database of its own, "/var/lib/Tolvane/.rpmdb", and base-system
// capabilities are answered from a built-in list. Every rpm command line starts with the
// library search path the user had before the setup program changed it.
//
//   std::string db = AppendRpmDbDir("/var/lib/Tolvane");        // "/var/lib/Tolvane/.rpmdb"
//   RunShellCommand(WithSavedLibraryPath("rpm -qa --dbpath " + ShellQuote(db)));
//   if (IsRpmDbAt("/root")) ...;                                  // a database knowing the product
#pragma once

#include <set>
#include <string>
#include <vector>

#include "run/sysfacts/system_rpm_db.h"

// The database directory below `directory`: "/" (unless it ends with one) and ".rpmdb".
std::string AppendRpmDbDir(const std::string& directory);
// The product's own database directory, below the product data directory.
std::string CustomRpmDbDir();

// Whether `directory` holds a database (".rpmdb") that knows the package owning the
// product's installation directory.
bool IsRpmDbAt(const std::string& directory);
// Whether rpm knows a provider of the capability, in the custom database when
// `customDb`, else in the system's.
bool RpmWhatProvides(const std::string& capability, bool customDb);
// The custom-database answer: libpam through ldd of /bin/login (or /lib/libpam.so.0),
// the base-system prefixes ("bash", "/bin/sh", "glibc", "libc.so.6", ...) at once, anything
// else from the custom database.
bool IsProvidedBySystem(const std::string& capability);

// The home directory of every account, sorted by byte value, each once.
std::set<std::string> GetHomeDirectories();

// Makes the product's own database usable again when a creation cut short (a kill, a full
// disk) left it unusable: "rpm --rebuilddb" first; one that stays unusable and whose files
// hold no data is moved aside ("<database>.broken", ".broken.1", ...) and made anew with
// "rpm --initdb". One that holds data is left as it is. Every step is logged; nothing
// happens while rpm can use the database, nor when there is none yet (rpm makes it).
void RepairCustomRpmDatabase();

// Makes the custom database ready: kept when the product data directory has one, else
// copied from the first trusted home directory that has one; only logged otherwise.
void PrepareCustomRpmDatabase(const std::set<std::string>& homes);

// The versions rpm lists for an installed package, in rpm's order, appended to `versions`;
// false (the list untouched) when the query fails.
bool QueryInstalledRpmVersions(const std::string& name, bool customDb,
                               std::vector<std::string>& versions);
