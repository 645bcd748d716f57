// Files the installation places beside the product's components after their packages: the
// OpenSSL configuration link of each component directory (with the FIPS provider set up in
// FIPS mode, and the mode stored), and the version links of the Virtuozzo SDK library.
//
//   SetupOpenSslForComponents(Options().fipsMode != 0);   // FatalError when FIPS fails
//   for (const char* v : {"4", "5", "6", "7", "8"}) LinkPcsLibraries(v);
#pragma once

#include <string>
#include <vector>

// The directories whose components load OpenSSL, in the order they are set up.
std::vector<std::string> OpenSslComponentDirs();

// Links each directory's openssl.cnf to its FIPS or non-FIPS configuration and sets
// LD_LIBRARY_PATH to the product's run-time libraries; in FIPS mode runs the provider
// installation in each directory. Stores the mode. A failed provider installation removes
// that directory's link and raises FatalError "Failed to initialize fips mode. Return
// code: <code>"; an error storing the mode raises FatalError naming the file that could
// not be written and why.
void SetupOpenSslForComponents(bool fipsMode);

// "libpcs_io.so.<suffix>" -> "libpcs_io.so" in the family common directory when the library
// is there.
void LinkPcsLibraries(const std::string& suffix);
