// RSA keys for the agent-core tests, made by the openssl command: a 2048-bit private key
// and its public key as "shared.prv" and "shared.pub" in a directory, the files the service
// leaves for its units.
//
//   test_support::RsaKeyFiles keys(dir.path());
//   auto pair = Osk::LoadSharedKeyPair(dir.path());
//   test_support::RunOpenssl("openssl pkey -in " + ShellQuote(keys.privateFile) + " -noout");
#pragma once

#include <stdexcept>
#include <string>

#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "support/temp_dir.h"

namespace test_support {

// The output of the openssl command line (standard error joined); throws when it fails.
inline std::string RunOpenssl(const std::string& line) {
  std::string out;
  const int status = Common::CommandRunner::Current().Run(line + " 2>&1", {}, &out);
  if (status != 0) throw std::runtime_error(line + "\n" + out);
  return out;
}

struct RsaKeyFiles {
  explicit RsaKeyFiles(const std::string& dir)
      : privateFile(dir + "/shared.prv"), publicFile(dir + "/shared.pub") {
    RunOpenssl("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " +
               ShellQuote(privateFile));
    RunOpenssl("openssl pkey -in " + ShellQuote(privateFile) + " -pubout -out " +
               ShellQuote(publicFile));
    privateText = ReadFileText(privateFile);
    publicText = ReadFileText(publicFile);
  }

  std::string privateFile;
  std::string publicFile;
  std::string privateText;  // PEM
  std::string publicText;   // PEM
};

}  // namespace test_support
