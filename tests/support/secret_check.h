// The check that a trace log (or any text a run leaves: its output, an error text) holds
// none of a test's own secrets. A test gives its passwords, tokens and client secrets
// values with the mark "SENTINEL" in them, which no text of the program holds; the check
// finds the mark, each secret given, and each one's Base64 and percent-encoded forms (the
// forms a secret takes in an options file, a form body or an authorization header), and
// names the lines that hold one.
//
//   test_support::CapturedLog log;
//   ...register with the password "SENTINEL-PW"...
//   EXPECT_TRUE(test_support::HoldsNoSecret(log.Text(), {"SENTINEL-PW"}));
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support {

inline constexpr const char* kSecretMark = "SENTINEL";

// Success, or a failure that quotes every line holding the mark or one of the secrets.
testing::AssertionResult HoldsNoSecret(const std::string& text,
                                       const std::vector<std::string>& secrets = {});

}  // namespace test_support
