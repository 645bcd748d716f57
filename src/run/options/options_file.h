// The options file (--options-file): one argument per line exactly as typed, so that
// passwords and tokens stay out of the process list. Blank lines are skipped, every line
// arrives whole however long, at most 98 arguments are taken; the file must be a regular
// file of at most 1 MiB.
//
//   OptionsFileVector file = ReadOptionsFile(path, argv[0]);   // OptionsFileError
//   ParseSetupOptions(file.Count(), file.Entries());
#pragma once

#include <string>
#include <vector>

#include "run/errors/installer_error.h"

// An argument vector of its own: the options file's, or the copy of the command line the
// program parses while its own vector (what ps and /proc show) is masked.
class ArgumentVector {
 public:
  // Entry 0 is the program name.
  explicit ArgumentVector(const std::string& programName);
  // A copy of `count` entries (a null entry becomes empty).
  ArgumentVector(int count, char** entries);
  void Add(const std::string& argument);

  int Count() const { return static_cast<int>(texts_.size()); }
  // A writable argv view (masking changes the entries in place), null-terminated; stays
  // valid until the next Add.
  char** Entries();
  const std::vector<std::string>& Texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

class OptionsFileVector : public ArgumentVector {
 public:
  static constexpr std::size_t kMaxArguments = 98;
  static constexpr std::size_t kMaxFileSize = 1024 * 1024;
  using ArgumentVector::ArgumentVector;
};

// Whether the file's arguments end with a secret option still waiting for its value (see
// EndsAwaitingSecretValue); false for a file that cannot be read. Reads silently.
bool OptionsFileAwaitsSecretValue(const std::string& path);

// An options file the run cannot use, with the message "<path> handle error" for the entry
// to show; the run ends with exit code 1. The trace log has said why when it is thrown, so
// the message itself is not logged again.
class OptionsFileError : public FatalError {
 public:
  explicit OptionsFileError(const std::string& path);
};

// Reads the file. A file that does not open, is no regular file, is larger than 1 MiB or
// holds no argument throws OptionsFileError; the trace log says why (the system's reason,
// or that it is empty).
OptionsFileVector ReadOptionsFile(const std::string& path, const std::string& programName);
