// Masking of secret option values (passwords, tokens) in argument lists and command
// lines before they are logged, shown or put into an error: each character of the
// value becomes 'X', so lengths stay the same.
//
//   MaskSecretOptionValues(argc, argv);              // "--password=ab" -> "--password=XX"
//   Common::String line = u"Enlister --token abc";
//   MaskSecretsInCommandLine(line);                  // "Enlister --token XXX"
//
// An entry containing the option text is masked after its "=" when the text is
// followed by one, or the next entry is masked when the text ends the entry; the entry
// "-w" masks the next entry. The secret option texts "-password", "-token" and
// "-enrollment-token" match as substrings, which covers --password,
// --http-proxy-password, --tms-password, --token, --registration-token and
// --enrollment-token. The password of a URL ("http://user:pw@host") is masked wherever it
// appears (a proxy host, a login given as a URL).
#pragma once

#include <string_view>
#include <vector>

#include "core/text/common_string.h"

// One option text over a vector of narrow entries, in place (the entries of argv).
void MaskOptionValue(int count, char** entries, const char* option);
// Every secret option text over the vector, in place, and the passwords of URLs.
void MaskSecretOptionValues(int count, char** entries);
// Only the passwords of URLs ("scheme://user:XX@host"), in place.
void MaskUrlPasswords(int count, char** entries);

// The same over UTF-16 argument lists. Entries that hold blanks (a shell command text)
// are masked inside as well, word by word.
void MaskSecretOptionValues(std::vector<Common::String>& entries);
// A whole command line, split into words at blanks outside quotes.
void MaskSecretsInCommandLine(Common::String& line);
