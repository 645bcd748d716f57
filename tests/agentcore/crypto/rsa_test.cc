#include <gtest/gtest.h>

#include <ios>
#include <set>
#include <stdexcept>
#include <string>

#include "agentcore/crypto/base64_text.h"
#include "agentcore/crypto/rsa_key_pair.h"
#include "agentcore/crypto/rsa_key_pair_impl.h"
#include "core/text/base64.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "support/rsa_key_files.h"
#include "support/temp_dir.h"

namespace {

using test_support::RunOpenssl;

std::string StandardBase64Decode(const std::string& text) {
  std::string bytes(text.size(), '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
  const std::uint8_t* end =
      DecodeBase64A(out, text.data(), text.data() + text.size(), kBase64DecodeTable, true);
  if (end == nullptr) throw std::runtime_error("not Base64: " + text);
  bytes.resize(static_cast<std::size_t>(end - out));
  return bytes;
}

std::string HexToBytes(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// A 2048-bit key made by the openssl command: "shared.prv" and "shared.pub" in a directory.
class RsaTest : public ::testing::Test {
 protected:
  void SetUp() override { privateText_ = test_support::RsaKeyFiles(dir_.path()).privateText; }

  Osk::RsaKeyPairHandle Pair() const {
    return Osk::MakeRsaKeyPair(privateText_.data(), static_cast<std::uint32_t>(privateText_.size()),
                               "any", 3);
  }

  // Whether openssl verifies the signature of the text with the public key.
  bool Verifies(const std::string& text, const std::string& signature) const {
    test_support::WriteFileText(dir_.File("text"), text);
    test_support::WriteFileText(dir_.File("signature"), signature);
    std::string out;
    const int status = Common::CommandRunner::Current().Run(
        "openssl dgst -sha256 -verify " + ShellQuote(dir_.File("shared.pub")) + " -signature " +
            ShellQuote(dir_.File("signature")) + " " + ShellQuote(dir_.File("text")) + " 2>&1",
        {}, &out);
    return status == 0 && out == "Verified OK\n";
  }

  test_support::TempDir dir_;
  std::string privateText_;
};

TEST_F(RsaTest, TheAssertionIsAUnitAndNumberSignedWithTheKey) {
  const Osk::RsaKeyPairHandle pair = Pair();
  std::set<std::string> payloads;
  for (int i = 0; i < 3; ++i) {
    const std::string assertion = Osk::BuildClientAssertion("installer", *pair);
    const std::size_t dot = assertion.find('.');
    ASSERT_NE(dot, std::string::npos) << assertion;
    const std::string payload = StandardBase64Decode(assertion.substr(0, dot));
    const std::string signature = StandardBase64Decode(assertion.substr(dot + 1));
    ASSERT_TRUE(payload.starts_with("installer:")) << payload;
    const int number = std::stoi(payload.substr(10));
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 65535);
    EXPECT_EQ(std::to_string(number), payload.substr(10));
    EXPECT_EQ(signature.size(), 256u);
    EXPECT_TRUE(Verifies(payload, signature)) << payload;
    payloads.insert(payload);
  }
  EXPECT_GT(payloads.size(), 1u) << "the numbers are drawn anew";
}

TEST_F(RsaTest, APairSignsTwiceAndACopyOfALongTextSignsToo) {
  ASSERT_GT(privateText_.size(), 1024u);
  const Osk::RsaKeyPairHandle pair = Pair();
  const std::string first = Osk::SignWithRsaSha256(*pair, "text");
  EXPECT_EQ(Osk::SignWithRsaSha256(*pair, "text"), first);
  const Osk::RsaKeyPairHandle copy = Osk::CopyRsaKeyPair(*pair);
  EXPECT_EQ(Osk::SignWithRsaSha256(*copy, "text"), first);
  EXPECT_TRUE(Verifies("text", first));
  std::size_t needed = 0;
  std::string copied(4096, '\0');
  ASSERT_TRUE(Osk::ReadMemoryBio(copy->privateKey.get(), copied.data(), copied.size(), needed));
  EXPECT_EQ(copied.substr(0, needed), privateText_);
  char small[8] = "keep";
  EXPECT_FALSE(Osk::ReadMemoryBio(copy->publicKey.get(), small, 2, needed));
  EXPECT_EQ(needed, 3u);
  EXPECT_STREQ(small, "keep");
}

TEST_F(RsaTest, TheSharedPairIsReadFromItsDirectory) {
  const Osk::RsaKeyPairHandle pair = Osk::LoadSharedKeyPair(dir_.path() + "/");
  EXPECT_TRUE(Verifies("x", Osk::SignWithRsaSha256(*pair, "x")));
  test_support::WriteFileText(dir_.File("shared.pub"), "not a key at all");
  EXPECT_NO_THROW(Osk::SignWithRsaSha256(*Osk::LoadSharedKeyPair(dir_.path()), "x"));
  ASSERT_EQ(std::remove(dir_.File("shared.pub").c_str()), 0);
  EXPECT_THROW(Osk::LoadSharedKeyPair(dir_.path()), std::ios_base::failure);
}

TEST_F(RsaTest, TextsThatHoldNoUsablePrivateKeyFailTheSignature) {
  const Osk::RsaKeyPairHandle garbage = Osk::MakeRsaKeyPair("garbage", 7, "", 0);
  try {
    Osk::SignWithRsaSha256(*garbage, "x");
    FAIL() << "signed with garbage";
  } catch (const Osk::RsaException& e) {
    EXPECT_EQ(std::string(e.what()).substr(0, 6), "error:") << e.what();
  }
  // An encrypted key fails at once instead of asking for its passphrase on the terminal.
  RunOpenssl("openssl pkey -in " + ShellQuote(dir_.File("shared.prv")) +
             " -aes256 -passout pass:pw " + "-out " + ShellQuote(dir_.File("encrypted.prv")));
  const std::string encrypted = test_support::ReadFileText(dir_.File("encrypted.prv"));
  const Osk::RsaKeyPairHandle locked =
      Osk::MakeRsaKeyPair(encrypted.data(), static_cast<std::uint32_t>(encrypted.size()), "", 0);
  EXPECT_THROW(Osk::SignWithRsaSha256(*locked, "x"), Osk::RsaException);
}

TEST_F(RsaTest, APublicKeyFromJsonWebKeyComponentsReadsBackWithTheSameModulus) {
  const std::string modulusLine =
      RunOpenssl("openssl rsa -in " + ShellQuote(dir_.File("shared.prv")) + " -noout -modulus");
  ASSERT_TRUE(modulusLine.starts_with("Modulus=")) << modulusLine;
  const std::string hex = modulusLine.substr(8, modulusLine.size() - 9);
  const std::string pem = Osk::MakeRsaPublicKeyPem(Osk::Base64UrlEncode(HexToBytes(hex)), "AQAB");
  EXPECT_TRUE(pem.starts_with("-----BEGIN PUBLIC KEY-----\n")) << pem;
  test_support::WriteFileText(dir_.File("jwk.pem"), pem);
  EXPECT_EQ(
      RunOpenssl("openssl rsa -pubin -in " + ShellQuote(dir_.File("jwk.pem")) + " -noout -modulus"),
      modulusLine);
  const std::string text =
      RunOpenssl("openssl pkey -pubin -in " + ShellQuote(dir_.File("jwk.pem")) + " -noout -text");
  EXPECT_NE(text.find("Exponent: 65537 (0x10001)"), std::string::npos) << text;
  EXPECT_THROW(Osk::MakeRsaPublicKeyPem("not+base64url", "AQAB"), std::runtime_error);
}

TEST(Base64Text, StandardAndUrlSafeForms) {
  EXPECT_EQ(Osk::Base64Encode("unit:7"), "dW5pdDo3");
  EXPECT_EQ(Osk::Base64Encode("\xfb\xff"), "+/8=");
  EXPECT_EQ(Osk::Base64UrlEncode("\xfb\xff"), "-_8");
  EXPECT_EQ(Osk::Base64UrlDecode("-_8"), "\xfb\xff");
  EXPECT_EQ(Osk::Base64UrlDecode("-_8="), "\xfb\xff");
  EXPECT_EQ(Osk::Base64UrlDecode("AQAB"), std::string("\x01\x00\x01", 3));
  EXPECT_EQ(Osk::Base64UrlDecode(""), "");
  EXPECT_THROW(Osk::Base64UrlDecode("+/8"), std::runtime_error);
  EXPECT_THROW(Osk::Base64UrlDecode("abcde"), std::runtime_error);
}

}  // namespace
