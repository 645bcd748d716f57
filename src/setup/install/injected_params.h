// Parameters injected into the tail of a package bundle: in its last 4096 bytes, between
// "TOLVANESTARTINJ" and the first "TOLVANEENDINJ", base64url fields separated by "~".
// Field 0 is the registration server address, the others key=value settings. A bundle
// prepared but not filled carries data that begins with "incipiens" (no data).
//
//   std::string server = Base64Decode(GetInjectedParameter(0));
#pragma once

#include <string>

// The block of the bundle (--packages-bundle), read once per run; empty when there is none.
const std::string& InjectedData();
// Reads the block of a bundle file (empty when there is none); every problem is logged.
std::string LoadInjectedData(const char* bundlePath);
// The raw (still encoded) field, empty when absent.
std::string GetInjectedParameter(unsigned index);
// The field of a given data block.
std::string GetInjectedParameterOf(const std::string& data, unsigned index);
// URL-safe base64 (RFC 4648 section 5), white space skipped, padding optional; empty on any
// error.
std::string Base64Decode(const std::string& text);
