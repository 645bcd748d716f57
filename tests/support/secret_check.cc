/*
 * Searches a text line by line for a fixed mark and for given secrets, each as it stands, in
 * Base64 and percent-encoded. HoldsNoSecret builds the list of forms once through Forms, then
 * collects the lines that contain one into the failure message.
 */
#include "support/secret_check.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>

namespace test_support {
namespace {

std::string Base64(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    // Three bytes are packed into 24 bits and read back six at a time from the top. "pw" fills
    // only two bytes, so three characters come out and one "=": "cHc=".
    std::uint32_t group = static_cast<std::uint8_t>(bytes[at]) << 16;
    if (at + 1 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[at + 1]) << 8;
    if (at + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[at + 2]);
    // n bytes of input give n + 1 characters; '=' fills the group of four.
    const std::size_t characters = std::min<std::size_t>(bytes.size() - at, 3) + 1;
    for (std::size_t i = 0; i < 4; ++i) {
      text += i < characters ? kAlphabet[(group >> (18 - 6 * i)) & 63] : '=';
    }
  }
  return text;
}

std::string PercentEncoded(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    // isalnum needs a non-negative value, and the shift below an unsigned one, where a plain char
    // may be negative. "+" is 0x2b and becomes "%2B".
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
      text += c;
    } else {
      text += '%';
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    }
  }
  return text;
}

// Every form a secret is searched for; none shorter than four characters, which would
// match by chance.
std::vector<std::string> Forms(const std::vector<std::string>& secrets) {
  // The mark comes first and is searched for even when no secrets are given.
  std::vector<std::string> forms{kSecretMark};
  for (const std::string& secret : secrets) {
    if (secret.size() < 4) continue;
    for (const std::string& form : {secret, Base64(secret), PercentEncoded(secret)}) {
      forms.push_back(form);
    }
  }
  return forms;
}

}  // namespace

testing::AssertionResult HoldsNoSecret(const std::string& text,
                                       const std::vector<std::string>& secrets) {
  const std::vector<std::string> forms = Forms(secrets);
  std::istringstream lines(text);
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    for (const std::string& form : forms) {
      if (line.find(form) == std::string::npos) continue;
      found += "\n  [" + form + "] " + line;
      // Each line is quoted once, with the first form that matches, however many it holds.
      break;
    }
  }
  if (found.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "a secret of the test's own is in the text:" << found;
}

}  // namespace test_support
