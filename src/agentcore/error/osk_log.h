// The leveled log every part of the agent-core client writes to. A line of level L is
// written only when 0 <= L <= the threshold of the process-wide settings (0: errors only),
// as "level=err; message=" (or warn, inf, dbg) and its parts; to the settings' sink when one
// is set, else to standard output with one "\n".
//
//   Osk::OskLog(Osk::kLogError, "can't parse json '", body, "': ", error);
#pragma once

#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

namespace Osk {

inline constexpr int kLogError = 0;
inline constexpr int kLogWarning = 1;
inline constexpr int kLogInfo = 2;
inline constexpr int kLogDebug = 3;

// Whether a line of this level would be written.
bool IsLogLevelEnabled(int level);
// Writes the prefix of the level and the text as one line, whatever the threshold; levels
// outside 0 to 3 write nothing.
void WriteLogLine(int level, const std::string& text);

namespace LogDetail {
inline void Append(std::ostringstream& line, const char* text) {
  if (text != nullptr) line << text;
}
inline void Append(std::ostringstream& line, char* text) {
  Append(line, static_cast<const char*>(text));
}
template <typename Part>
void Append(std::ostringstream& line, const Part& part) {
  line << part;
}
}  // namespace LogDetail

// One line of the parts (texts or numbers, as an output stream inserts them; an absent C
// text adds nothing).
template <typename... Parts>
void OskLog(int level, const Parts&... parts) {
  if (!IsLogLevelEnabled(level)) return;
  std::ostringstream line;
  (LogDetail::Append(line, parts), ...);
  WriteLogLine(level, line.str());
}

// "internal error has occurred: " and the exception's text, at error level.
void LogException(const std::exception& exception);

// Logs the message at error level and throws OskErrorException with the code and message.
// The context (the token under check) is never written anywhere.
[[noreturn]] void FailWithContext(const std::string& context, const std::string& message,
                                  std::uint32_t code);

}  // namespace Osk
