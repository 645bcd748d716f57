// Secrets kept out of what a web client passes on: a transfer error names the full URL
// of its request, and a reply may quote what was sent. Every occurrence of a secret in a
// text, or in the messages and text parameters of an error chain, becomes "***" (or the
// caller's mask).
//
//   catch (const Common::Error& error) {
//     throw Registration::MaskSecrets(error, {"tokens/" + token}, "tokens/***");
//   }
#pragma once

#include <string>
#include <vector>

#include "core/error/error.h"

namespace Registration {

inline constexpr const char* kSecretMask = "***";

// `text` with every occurrence of each non-empty secret replaced by `mask`.
std::string MaskSecrets(std::string text, const std::vector<std::string>& secrets,
                        const std::string& mask = kSecretMask);

// The chain itself when no record holds a secret; else the chain rebuilt record by record
// with the same codes, sites and parameters, the secrets masked in messages and texts.
Common::Error MaskSecrets(const Common::Error& error, const std::vector<std::string>& secrets,
                          const std::string& mask = kSecretMask);

}  // namespace Registration
