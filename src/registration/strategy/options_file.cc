/*
 * Builds the registration tool's options file and checks the values that go into it. Every
 * addition extends two texts in step, one for the tool and one for the log, which differ only
 * where Secret writes a value. The transport line is computed once and then shared through a
 * file-level value. The checks raise errors themselves and are separate from the writing methods,
 * which do not check, so callers must run them first.
 */
#include "registration/strategy/options_file.h"

#include <cstdint>
#include <optional>

#include "core/base/run_value.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/text/base64.h"
#include "run/errors/installer_error.h"

namespace {

// Empty means not computed yet, whereas a stored "" means computed with no transport line. The
// reset lets the next computation start from that run's own options.
std::optional<std::string> g_transport;
const Common::RunValue kTransport([] { g_transport.reset(); });

std::string ComputeTransportOption(const Registration::RegistrationOptions& options) {
  // A pinned key wins over --reg-transport: the key "abc" gives "--pinnedpubkey 'abc'" even beside
  // https-ca-system.
  if (options.regTransportPinnedPublicKey) {
    return "--pinnedpubkey '" + *options.regTransportPinnedPublicKey + "'";
  }
  if (options.regTransport == "https-ca-system") return "--ca-sys";
  if (options.regTransport == "https-ca-bundle") return "--ca-bundle";
  return "";
}

}  // namespace

void OptionsFile::Line(const std::string& text) {
  text_ += text + "\n";
  logged_ += text + "\n";
}

void OptionsFile::Option(const std::string& option, const std::string& value) {
  Line(option);
  Line(value);
}

// Does not go through Option, which would copy the value into the logged text. Secret("-p", "abc",
// false) adds "-p\nabc" to the text and "-p\n***" to the log.
void OptionsFile::Secret(const std::string& option, const std::string& value, bool lineEnd) {
  Line(option);
  const char* end = lineEnd ? "\n" : "";
  text_ += value + end;
  logged_ += std::string("***") + end;
}

void OptionsFile::CloudRegistration(const std::string& componentKey, const std::string& address) {
  Option("-s", componentKey);
  Option("-t", "cloud");
  Option("-a", address);
  Option("-o", "register");
}

void OptionsFile::TransportLine(const std::string& transport) {
  if (!transport.empty()) Line(transport);
}

const std::string& GetRegTransportOption(const Registration::RegistrationOptions& options) {
  if (!g_transport) g_transport = ComputeTransportOption(options);
  return *g_transport;
}

std::string Base64Encode(const std::string& bytes) {
  // Rounds up to whole groups of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, none
  // give 0.
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
  char* end = EncodeBase64A(out.data(), begin, begin + bytes.size(), kBase64Alphabet, true);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

bool OptionValueIsSafe(const std::string& value) {
  // The explicit length 3 is needed: without it the string would end at the NUL and that character
  // would not be searched for.
  return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

void CheckOptionValue(const char* option, const std::string& value) {
  if (!OptionValueIsSafe(value))
    RaiseFatalMessage(GetMessageStringW(MSG_REG_VALUE_LINE_BREAK), option);
}

void CheckTransportOptions(const Registration::RegistrationOptions& options) {
  const Registration::OptionText& key = options.regTransportPinnedPublicKey;
  // The value of --reg-transport needs no check here, as it is only compared with fixed names and
  // never written to the file.
  if (!key) return;
  CheckOptionValue("--reg-transport-pinned-public-key", *key);
  if (key->find('\'') != std::string::npos) {
    RaiseFatalMessage(GetMessageStringW(MSG_REG_PINNED_KEY_QUOTE),
                      "--reg-transport-pinned-public-key");
  }
}
