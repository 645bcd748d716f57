// Questions to rpm about a package file, each a `rpm -qp` command whose answer is its
// standard output: one attribute ("%{NAME}") or a list ("[%{REQUIRENAME};]").
//
//   std::vector<std::string> requirements;
//   RunRpmQueryList(MakeRpmQueryListCommand(package, "REQUIRENAME"), requirements);
#pragma once

#include <string>
#include <vector>

class Package;

// Everything the command writes on its standard output (library search variables removed
// from its environment), logged at debug level; empty when it cannot start. The exit status
// is not looked at.
std::string ReadCommandOutput(const std::string& command);
// "rpm -qp <file> --queryformat '%{TAG}'", the file quoted.
std::string MakeRpmQueryCommand(const Package& package, const char* tag);
// "rpm -qp <file> --queryformat '[%{TAG};]'".
std::string MakeRpmQueryListCommand(const Package& package, const char* tag);
// The command's output cut at every ";": each piece followed by one is an element (empty
// ones too); text after the last ";" is dropped.
void RunRpmQueryList(const std::string& command, std::vector<std::string>& list);
