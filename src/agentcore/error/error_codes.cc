/*
 * Maps HTTP statuses to error codes and error codes to their standard texts.
 */
#include "agentcore/error/error_codes.h"

#include <array>

namespace Osk {
namespace {

// The index is the error code, so entries must keep their places; codes without a text hold an
// empty string.
constexpr std::array<const char*, 18> kStandardTexts = {
    "No error",
    "A null pointer was passed as an argument",
    "Not enough memory",
    "Connection error",
    "Server returned an incorrect response",
    "Incorrect credentials",
    "Invalid argument is provided",
    "Internal error has occured",
    "Method is not implemented yet",
    "Token signature is invalid",
    "Token's verification failed",
    "Passed buffer is too small",
    "Operation was aborted by from client's side",
    "",
    "",
    "Internal server error has occured",
    "",
    "",
};

}  // namespace

// A code of 18 or more gives an empty text.
std::string GetErrorCodeText(std::uint32_t code) {
  return code < kStandardTexts.size() ? kStandardTexts[code] : "";
}

// 401 and 403 must be tested before the general 4xx case. What no test matches, such as 0 or 302,
// ends as kBadResponse.
std::uint32_t HttpStatusToErrorCode(std::uint32_t status) {
  if (status > 499) return Code::kServerError;
  if (status == 401 || status == 403) return Code::kBadCredentials;
  if (status > 399) return Code::kClientError;
  if (status >= 200 && status <= 299) return Code::kNoError;
  return Code::kBadResponse;
}

}  // namespace Osk
