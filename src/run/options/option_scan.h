// Raw looks at an argument vector that need no option parser: the pre-scan that answers
// --version, --product-info and --uninstall before anything is loaded, and the masking of
// secret option values before arguments are logged.
//
//   if (IsOptionPresent(argc, argv, "--version")) ...;
//   MaskSecretArguments(argc, argv);            // "-wabc" -> "-wXXX", "--token t" -> "X"
//
// The pre-scan matches whole arguments only: the value of an option that takes one is
// skipped, "--" ends the options, and short options in one cluster ("-au") are left to
// the parser.
#pragma once

#include <string>

// True when an option argument equals `option` exactly (the program name not counted).
bool IsOptionPresent(int count, char** entries, const char* option);

// Overwrites, in place and keeping the lengths, every value of a secret option (password,
// token, enrollment token, proxy and tms passwords) in every form the parser accepts:
// "--opt=v", "--opt v", "-w v", "-wv", "-w=v" and "-w" closing a cluster ("-aw v"); in
// the forms of a mistyped line: "--opt v" as one argument, the argument after an empty
// value ("--opt= v", "--opt -- v"); in the forms of a mistyped option: the rest of an
// unknown option that starts with a secret option's name ("--optS", "--optX=v") or holds
// a secret letter after an unknown one ("-xwS"), and a stray argument after such an
// option or after a secret letter another option took as its value ("--optX v", "-xw v",
// "-pw v"); and the password of every URL ("http://user:pw@host"). Every character of a
// value becomes 'X'.
void MaskSecretArguments(int count, char** entries);

// Whether the vector ends with a secret option still waiting for its value ("-w",
// "--password", "--token" as the last argument, or given an empty value): the next argument
// the user typed (on the command line after an options file) is most likely that value.
bool EndsAwaitingSecretValue(int count, char** entries);

// Whether an argument names an options file ("--options-file" or "--options-file=...").
bool NamesOptionsFile(int count, char** entries);

// `argument` (a text the parser reports as invalid, found in `entries` by its text) as a
// message may show it: masked as MaskSecretArguments masks it where it stands.
std::string ArgumentForMessage(int count, char** entries, const char* argument);
