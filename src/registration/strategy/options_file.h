// The registration tool's options file: each option on a line of its own and its value on
// the next, the transport line with option and value on one line, and the text as it may
// be logged, with every secret value replaced by "***". The values come from options and
// servers, so a line break in one would add options of its own: the strategies check every
// value before it is written (OptionValueIsSafe).
//
//   OptionsFile file;
//   file.Line("--raw");
//   file.Option("-a", address);
//   file.Secret("-p", Base64Encode(password), false);   // no line end after the value
//   write(fd, file.Text()); TraceLog::Info("Try to write options file: %s", file.Logged());
#pragma once

#include <string>
#include <vector>

#include "registration/strategy/registration_options.h"

class OptionsFile {
 public:
  // A line of its own.
  void Line(const std::string& text);
  // The option's line and the value's line.
  void Option(const std::string& option, const std::string& value);
  // The same, the value logged as "***"; without `lineEnd` the value ends the file.
  void Secret(const std::string& option, const std::string& value, bool lineEnd = true);
  // "-s" and the component key, "-t" and "cloud", "-a" and the address, "-o" and
  // "register": how the token and enrollment-token files begin.
  void CloudRegistration(const std::string& componentKey, const std::string& address);
  // The transport line (GetRegTransportOption) on a line of its own; nothing when it is
  // empty.
  void TransportLine(const std::string& transport);

  const std::string& Text() const { return text_; }
  const std::string& Logged() const { return logged_; }

 private:
  std::string text_;
  std::string logged_;
};

// The transport line's value, fixed at the first call of a run by the options of that
// call: "--pinnedpubkey '<key>'" for --reg-transport-pinned-public-key, "--ca-sys" for
// --reg-transport https-ca-system, "--ca-bundle" for https-ca-bundle, else "" (no line).
const std::string& GetRegTransportOption(const Registration::RegistrationOptions& options);

// Standard Base64 (RFC 4648, "=" padding): 4 * ceil(n / 3) characters.
std::string Base64Encode(const std::string& bytes);

// False when the value holds a carriage return, a line feed or a NUL, any of which would
// end its line in the options file.
bool OptionValueIsSafe(const std::string& value);

// Raises FatalError naming the option when its value (if given) is not safe, and when the
// pinned public key, written between single quotes, holds one.
void CheckOptionValue(const char* option, const std::string& value);
void CheckTransportOptions(const Registration::RegistrationOptions& options);
