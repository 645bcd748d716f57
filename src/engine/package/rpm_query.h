// Questions to rpm about a package file. Everything the engine uses of a file (the six
// attributes, the size, the requirement, conflict and obsolete lists) comes from one
// `rpm -qp` command: every string value is shell-quoted by rpm (":shescape"), so the blanks
// and line ends that separate list elements and fields can never be part of a value.
//
//   RpmFileAnswer answer = ParseRpmFileAnswer(ReadCommandOutput(MakeRpmFileQueryCommand(pkg)));
//   for (const std::string& name : answer.requirements) ...
#pragma once

#include <string>
#include <vector>

#include "engine/package/package.h"

// Everything the command writes on its standard output (library search variables removed
// from its environment), logged at debug level; empty when it cannot start. The exit status
// is not looked at.
std::string ReadCommandOutput(const std::string& command);

// "rpm -qp <file> --queryformat '...'", the file quoted, and the system database's option
// of questions (rpm reads its keys there): one field per line, in the order of
// RpmFileAnswer.
std::string MakeRpmFileQueryCommand(const Package& package);

// What the query tells. A value rpm does not have reads as rpm prints it ("(none)"); a
// field the output lacks (a query that failed) reads as empty.
struct RpmFileAnswer {
  // Indexed by PackageAttribute, as rpm prints them (UTF-8, untrimmed).
  std::string attributes[kAttributeCount];
  std::string size;
  std::vector<std::string> requirements;
  std::vector<std::string> conflicts;
  std::vector<std::string> obsoletes;
};
RpmFileAnswer ParseRpmFileAnswer(const std::string& output);
