// The entry's steps that load the run-time libraries: the compiler's run-time libraries and
// popt before the options are parsed, OpenSSL (with the FIPS provider installation in FIPS
// mode) after the FIPS decision, and newt with slang when the text screen starts.
//
//   PrepareRunTimeLibraries();            // before ParseSetupOptions
//   LoadOpenSsl(Options().fipsMode);      // FatalError when the FIPS step fails
//   StartTextScreen();                    // interactive runs only
#pragma once

// Decides where the libraries come from, provides the compiler's run-time libraries when
// they come from the archive, and loads popt.
void PrepareRunTimeLibraries();
// Links the OpenSSL configuration, in FIPS mode installs the FIPS provider (FatalError
// "Failed to initialize fips mode. Return code: <code>" when that fails), and loads
// libcrypto and libssl.
void LoadOpenSsl(int fipsMode);
// Loads newt with slang and opens the text screen.
void StartTextScreen();
