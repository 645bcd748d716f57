// Where the run's libraries come from and the steps that load them: the compiler's
// run-time libraries and popt before the options are parsed, OpenSSL with its
// configuration link (and the FIPS provider's files) after the FIPS decision, newt with
// slang when the text screen starts. Each library is the machine's (popt, newt), the
// resource archive's copy extracted for the run, or, when the program runs as the installed
// uninstaller, the copy in the product's uninstall directory.
//
//   const bool installed = DecideUseInstalledFiles();   // "use_installed_files=0"
//   if (!installed) LoadCompilerRunTime();
//   LoadPoptLibrary(installed, Options().disableNativeShared != 0);
#pragma once

#include <initializer_list>
#include <string>

#include "run/loader/library_loader.h"

// True when the libraries come from the uninstall directory: the archive carries no
// "libgcc_s.so.1", or TOLVANE_UNINSTALLER is set (the installed wrapper sets it). Decided
// once per run and logged ("use_installed_files=%d").
bool DecideUseInstalledFiles();
// The decision (false before it is made).
bool UseInstalledFiles();

// The archive's libgcc_s, libstdc++ and libssp, and its libcrypt when /bin/passwd does not
// show one, extracted and loaded (a failed load is only logged); each path goes into the
// run's temporary files. A library the process has mapped already is not loaded again.
void LoadCompilerRunTime();

// The machine's popt unless `disableNative`, else (or when it has none) the copy at `path`,
// which must load; the copy is unlinked unless `useInstalled`.
void LoadPopt(std::initializer_list<const char*> names, const std::string& path, bool useInstalled,
              bool disableNative);
// The machine's newt, else the copy of newt alone (with the machine's slang), else the
// copies of slang and newt, which must load; the copies are unlinked unless `useInstalled`.
void LoadNewt(std::initializer_list<const char*> names, const std::string& newtPath,
              const std::string& slangPath, bool useInstalled, bool disableNative);
// The library at the path, unless one of its soname is mapped already (then that one is
// recorded, and logged); the copy is unlinked unless `useInstalled`.
void LoadCrypto(const std::string& path, bool useInstalled);
void LoadSsl(const std::string& path, bool useInstalled);

// popt before the options are parsed: "libpopt.so" from the uninstall directory or the
// archive (in the temporary files), loaded with LoadPopt.
void LoadPoptLibrary(bool useInstalled, bool disableNative);
// newt and slang when the text screen starts.
void LoadNewtLibraries(bool useInstalled, bool disableNative);

// The OpenSSL files of the run, each in the temporary files: both libraries, the
// configuration link beside libssl (to the FIPS or the non-FIPS configuration), and in FIPS
// mode the provider, its configuration and the openssl command.
struct OpenSslFiles {
  std::string crypto;
  std::string ssl;
  std::string directory;  // where libssl is: the FIPS step runs there
};
OpenSslFiles PrepareOpenSslFiles(int fipsMode, bool useInstalled);
