// What the registration error display shows for the tool's exit code and output: a header
// and details (empty: none), both in UTF-8, as RegisterHelper::ShowRegistrationError shows
// and logs them.
//
//   RegistrationErrorText shown = MakeRegistrationErrorText(address, 5, "400;{...}");
#pragma once

#include <cstdint>
#include <string>

struct RegistrationErrorText {
  std::string header;
  std::string details;
};

RegistrationErrorText MakeRegistrationErrorText(const std::string& address, std::uint32_t exitCode,
                                                const std::string& output);
