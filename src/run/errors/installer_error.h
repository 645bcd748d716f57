// The installer's exception classes. Each error holds one finished message in the
// local multibyte encoding (at most 4095 bytes), made exactly once by its raiser and
// written to the trace log at error level at that moment; ExitError carries only the
// exit code the run ends with. They are thrown by value and caught by the program entry.
//
//   FatalError e;
//   e.Format("Cannot open dir: %s", path);
//   throw e;
//   RaiseFatalMessage(GetMessageStringW(MSG_RUN_AS_ROOT));   // the same for a catalogue text
//
// Copies share one message buffer, so the copy that is caught reads what the raiser
// formatted.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <memory>

class Error {
 public:
  // Size of the message buffer, terminating NUL included.
  static constexpr std::size_t kMessageCapacity = 4096;

  Error() = default;
  virtual ~Error();

  // The message from a printf-style format.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, std::va_list args);
  // The message from a catalogue text used as the printf-style format; a text that
  // converts to nothing leaves an empty message and logs nothing.
  void FormatMessageId(const char16_t* text, ...);

  // The message, or null when no Format operation has run.
  const char* Descr() const { return descr_.get(); }

 protected:
  // Reports a second Format on the same error (the new message still replaces the old).
  void CheckNotFormatted() const;
  std::shared_ptr<char[]> NewBuffer();

  std::shared_ptr<char[]> descr_;
};

class FatalError : public Error {};

// An inconsistency inside the program; its message starts with the raising unit and line.
class InternalError : public FatalError {
 public:
  InternalError(const char* file, int line) : file_(file), line_(line) {}

  // "Internal error at <file>:<line>: " followed by the formatted text.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

  const char* File() const { return file_; }
  int Line() const { return line_; }

 private:
  const char* file_;
  int line_;
};

// A data file that exists neither in the resource archive nor in the package bundle.
class NoResourceError : public FatalError {};

class LocalError : public Error {};
class FileError : public LocalError {};

// A package command failed; the user is shown what it wrote, not a message.
class TransactionError : public Error {
 public:
  // The stream stays open when the error goes away: the catcher reads it.
  explicit TransactionError(std::FILE* captureFile) : captureFile_(captureFile) {}
  std::FILE* CaptureFile() const { return captureFile_; }

 private:
  std::FILE* captureFile_;
};

class AptError : public Error {};
class YumError : public Error {};

class OAuth2Error : public Error {
 public:
  explicit OAuth2Error(int httpStatus) : httpStatus_(httpStatus) {}
  int HttpStatus() const { return httpStatus_; }

 private:
  int httpStatus_;
};

// Ends the run now with this exit code.
class ExitError {
 public:
  explicit ExitError(int code) : code(code) {}
  int code;
};

// Formats and throws a FatalError in one call.
[[noreturn]] void RaiseFatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseFatalMessage(const char16_t* text, ...);
