// Parsing of the setup program's options (command line or options-file vector) into the
// process-wide option values, with the program's own error and usage output.
//
//   ParseSetupOptions(argc, argv);      // ExitError 1 after an invalid argument
//
// An unknown option, a missing or malformed value and a leftover argument print
// "<program>: Invalid argument '<arg>'..." on standard error and the usage text on
// standard output, then end the run with ExitError 1. popt's own --help and --usage print
// their text and end the process with exit status 0.
#pragma once

#include <string>

struct SetupOptions;

// Parses a vector whose first entry is the program name into Options().
void ParseSetupOptions(int count, char** entries);
// The same into another set of values.
void ParseSetupOptionsInto(SetupOptions& target, int count, char** entries);

// The help description of --language: "force language, available languages:" and the
// archive's codes joined by ",", or "force language, no languages available".
std::string BuildLanguageDescription();
