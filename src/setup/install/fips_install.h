// The FIPS provider installation: the fipsinstall operation of the openssl command in a
// directory that holds the command, the provider and its configuration, which the
// provider's self-test then rewrites for this machine.
//
//   std::string command, output; int result = 0;
//   RunFipsInstall(dir, &command, &result, &output);   // 0x30A0001 when it fails
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uint32_t kFipsInstallFailed = 0x30A0001;

// Runs "<dir>/openssl" fipsinstall -self_test_oninstall -module "<dir>/fips.so" -out
// "<dir>/fipsmodule.cnf" in the directory, without a shell, standard error merged into the
// captured output. The out-parameters (each may be null) get the command line as text, the
// exit code and the output, also when the command fails; a code other than 0 throws
// 0x30A0001 with "command", "result" and "output". A command that cannot be started throws
// the launcher's error.
void RunFipsInstall(const std::string& directory, std::string* command, int* exitCode,
                    std::string* output);
