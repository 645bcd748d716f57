/*
 * Copies bytes to text and back one for one without decoding, so zero bytes survive.
 */
#include "registration/web/web_bodies.h"

std::string BytesToString(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> StringToBytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}
