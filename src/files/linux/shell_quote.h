// Quoting of an outside value (a path, a package name, a user's answer) for a shell
// command line run by /bin/bash -c, so the value stays one word whatever it holds.
//
//   std::string cmd = "rpm -qf " + ShellQuote(path) + " 2>&1";
//
// The value is wrapped in single quotes and every single quote inside becomes '\''.
// A NUL byte cannot travel in a command line: the quoted text stops there and the
// shell refuses the line (the quote is left open), so nothing else is run.
#pragma once

#include <string>
#include <string_view>

std::string ShellQuote(std::string_view value);
