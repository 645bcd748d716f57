// The machine's own rpm database as the run's questions reach it. rpm makes its database
// on the first question when there is none (Debian's rpm keeps it in root's ~/.rpmdb), so
// asking a machine without one would leave a database behind that nothing removes: such
// questions go to an empty database of the run instead, which the end of the run removes.
// Where rpm's database exists (every RPM system, and a machine where root used rpm) the
// questions read it as ever. What installs into the system's database never takes this
// option: there rpm makes the database it is asked to fill. What the run's children make
// of it (a package's scripts ask rpm through dkms) goes at the end of the run when it holds
// no package.
//
//   Run(WithSavedLibraryPath("rpm -q sed" + SystemRpmDbOption() + " 2>&1"), clean, &output);
//   RemoveRpmDbMadeByTheRun();                     // at the end of the run
#pragma once

#include <string>

// "LD_LIBRARY_PATH=\"${TOLVANE_SAVED_LD_LIBRARY_PATH:-}\" " followed by the command: rpm
// runs with the library search path the user had before the setup program changed it.
std::string WithSavedLibraryPath(const std::string& command);

// "" where rpm's default database exists, or when rpm does not say where it keeps it (rpm
// is asked once a run, with "rpm --eval '%{_dbpath}'"); else " --dbpath '<directory>'",
// an empty private directory of the run below the temporary directory, made on the first
// need and removed with the run's temporary files.
std::string SystemRpmDbOption();

// Removes rpm's default database when the run made it: missing at the run's first question
// (SystemRpmDbOption), there now as a trusted directory, and holding no package ("rpm -qa"
// lists nothing). Logged; a database that holds packages, or that is not root's alone, stays.
void RemoveRpmDbMadeByTheRun();

// Whether a database directory may be taken over: a real directory (no link) owned by root
// that neither its group nor others may write. Any other account could plant one there to
// choose the packages a root process installs.
// The path is opened without following a link and judged by its descriptor.
bool IsTrustedRpmDbDir(const std::string& databaseDir);
bool IsTrustedRpmDbDir(int fd);
