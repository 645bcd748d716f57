// Certificates made by the openssl command for the HTTP tests, the fake cloud and the HTTP
// benchmark: a test CA and a server certificate it signed for 127.0.0.1, 127.0.0.2 and
// localhost (EC keys: made in milliseconds), and a second, unrelated self-signed
// certificate. Throws std::runtime_error with openssl's output when a command fails.
//
//   test_support::TestCertificates certs(dir.path());
//   options->SetCaFile(certs.caFile);
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>

#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"

namespace test_support {

struct TestCertificates {
  // Makes them in `dir`; with `make` false, takes those made there before.
  explicit TestCertificates(const std::string& dir, bool make = true)
      : caFile(dir + "/ca.pem"),
        caKey(dir + "/ca.key"),
        serverFile(dir + "/server.pem"),
        serverKey(dir + "/server.key"),
        otherFile(dir + "/other.pem") {
    if (!make) return;
    const std::string ext = dir + "/server.ext";
    std::ofstream(ext) << "subjectAltName=IP:127.0.0.1,IP:127.0.0.2,DNS:localhost\n"
                          "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    Run("openssl req -x509" + ec + " -keyout " + Q(caKey) + " -out " + Q(caFile) +
        " -days 2 -subj /CN=mv-test-ca -addext basicConstraints=critical,CA:TRUE"
        " -addext keyUsage=critical,keyCertSign,cRLSign");
    Run("openssl req" + ec + " -keyout " + Q(serverKey) + " -out " + Q(dir + "/server.csr") +
        " -subj /CN=localhost");
    Run("openssl x509 -req -in " + Q(dir + "/server.csr") + " -CA " + Q(caFile) + " -CAkey " +
        Q(caKey) + " -CAcreateserial -out " + Q(serverFile) + " -days 2 -extfile " + Q(ext));
    Run("openssl req -x509" + ec + " -keyout " + Q(dir + "/other.key") + " -out " + Q(otherFile) +
        " -days 2 -subj /CN=mv-other");
  }

  // The DER form of a PEM certificate file.
  static std::string Der(const std::string& pem) {
    std::string out;
    Common::CommandRunner::Current().Run("openssl x509 -in " + Q(pem) + " -outform der", {}, &out);
    return out;
  }

  std::string caFile, caKey, serverFile, serverKey, otherFile;

 private:
  static std::string Q(const std::string& text) { return ShellQuote(text); }
  static void Run(const std::string& line) {
    std::string out;
    if (Common::CommandRunner::Current().Run(line + " 2>&1", {}, &out) != 0) {
      throw std::runtime_error(line + "\n" + out);
    }
  }
};

}  // namespace test_support
