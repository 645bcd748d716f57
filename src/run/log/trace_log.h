// The setup program's trace log: one process-wide log to which every part of the setup
// writes time-stamped lines ("2026-12-15T10:16:14+0100:text"), and the small file
// routines kept beside it. Until a file is attached every call is a silent no-op.
//
//   TraceLog::SetFile(OpenAppendStream("/var/log/deepmirror-setup.log", 0644));
//   TraceLog::Info("Start %i.%i.%i", 26, 11, 43601);
//
// Levels: 0 error, 1 warning, 2 information (the default), 3 debug. Logging never fails
// and never throws; the stream is unbuffered and flushed after every line. The values of
// a line (%s, %c) have their control characters escaped ("\n" for a line feed), so that
// no value can start a line of its own; line ends of the format itself are written as
// they are, and so are those that end a value followed by the format's own text.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

namespace Common {
class Error;
}

class TraceLog {
 public:
  // Attaches an open stream (unbuffered from now on); null detaches it.
  static void SetFile(std::FILE* file);
  static std::FILE* File();
  static void SetLevel(int level);
  static int Level();

  static void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void Info(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // A line written when level >= minimum.
  static void PrintV(int minimum, const char* format, std::va_list args);
  // The line writer itself: no level gate.
  static void VPrint(const char* format, std::va_list args);
  // Raw bytes (no time stamp, no newline) when level >= minimum.
  static void Write(int minimum, const void* bytes, std::size_t length);
  // Rewinds the stream and copies it into the log, raw, at information level: all of it,
  // or its head and its tail with a line saying how much was left out between them
  // (ReadCapturedOutput), so that a tool that prints without end cannot fill the log.
  static void CopyFile(std::FILE* stream);
  // "Error:\n<the error's whole chain as text>\n" at error level.
  static void ErrorDump(const Common::Error& error);
};

// What of a tool's captured output the log and the screen show: at most the first and the
// last 64 KiB, each cut to whole lines, and the count of the bytes left out between them
// (0: `head` is all of it and `tail` is empty). Read from the stream's start.
inline constexpr std::size_t kCapturedHeadBytes = 65536;
inline constexpr std::size_t kCapturedTailBytes = 65536;
struct CapturedOutput {
  std::string head;
  std::string tail;
  unsigned long long leftOut = 0;
};
CapturedOutput ReadCapturedOutput(std::FILE* stream);
// "[... <count> bytes of the output left out ...]\n"
std::string LeftOutLine(unsigned long long bytes);

// The stream's captured output (ReadCapturedOutput) line by line: lines the filter accepts
// are dropped, leading blanks and tabs are cut, and each kept line gets one more "\n" after
// it; between head and tail the line that says what was left out.
using LineFilter = bool (*)(const char* line);
std::string ReadFileFiltered(std::FILE* stream, LineFilter filter);

// Exchanges what two descriptors refer to.
void SwapFds(int a, int b);
