// The Base64 codec of the security layer and the value obscurer over 8-bit text: RFC 4648
// alphabet, '=' padding written and required, TAB, LF, CR and space skipped wherever they
// stand (the tables of core/text/base64.h).
//
//   std::string text = EncodeBase64Narrow(bytes, size);              // 4 * ceil(size / 3)
//   std::optional<std::vector<std::uint8_t>> back = DecodeBase64Narrow(text);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/base64.h"

std::string EncodeBase64Narrow(const std::uint8_t* bytes, std::size_t size,
                               const std::uint8_t* alphabet = kBase64Alphabet);

// Nullopt when the text is not Base64: a character outside the table or above 0x7F, a
// group without its padding, a '=' after fewer than two characters of a group, or anything
// but blanks after the padding. Empty text (or blanks only) gives no bytes.
std::optional<std::vector<std::uint8_t>> DecodeBase64Narrow(
    std::string_view text, const std::uint8_t* table = kBase64DecodeTable);
