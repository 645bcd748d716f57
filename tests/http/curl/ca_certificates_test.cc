/*
 * Loads CA certificates from PEM files and from the system's configured places, and compares them
 * byte for byte with the DER form of generated test certificates. The fixtures write their files
 * into a temporary directory; the derived one also points the two colon-separated place lists
 * there, so its results do not depend on the machine. Failures are caught as exceptions and
 * checked in two layers, the outer message naming the place and its Reason() giving the cause. The
 * last two tests use the unchanged lists, and the final one reads real system certificates.
 */
#include "http/curl/ca_certificates.h"

#include <gtest/gtest.h>

#include <set>

#include "http/http_test_util.h"
#include "http/transport/transport_errors.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

namespace {

using HttpTest::Thrown;
using HttpTest::Utf8;
using test_support::TestCertificates;

// The length is passed explicitly because DER is binary and may contain zero bytes, which would
// cut a C string short.
std::string Bytes(const FileUtils::BinaryData& data) {
  return std::string(reinterpret_cast<const char*>(data.Data()), data.size);
}

Common::String Wide(const std::string& text) { return Common::ConvertFromUtf8(text); }

class CaCertificatesTest : public testing::Test {
 protected:
  // Order matters: certs_ is built from the path of dir_, so dir_ has to be declared first. It is
  // also destroyed last and outlives the certificates' files.
  test_support::TempDir dir_;
  TestCertificates certs_{dir_.path()};
};

TEST_F(CaCertificatesTest, PemFileGivesDerInFileOrder) {
  const std::string both = dir_.File("both.pem");
  // Text before, between and after the blocks has to be skipped without ending the search, as
  // bundles often carry such remarks.
  test_support::WriteFileText(both, "comment before\n" + test_support::ReadFileText(certs_.caFile) +
                                        "between\n" + test_support::ReadFileText(certs_.otherFile) +
                                        "after\n");
  const Http::Curl::CaList list = Http::Curl::EnumCACertificatesInFile(Wide(both));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(Bytes(list[0]), TestCertificates::Der(certs_.caFile));
  EXPECT_EQ(Bytes(list[1]), TestCertificates::Der(certs_.otherFile));
}

struct BadFileCase {
  const char* name;
  std::string content;  // nullptr-like "<missing>" for no file
  std::uint32_t causeCode;
  std::string causePrefix;
};

class BadCaFileTest : public testing::TestWithParam<BadFileCase> {};

TEST_P(BadCaFileTest, NamesTheFileAndTheCause) {
  test_support::TempDir dir;
  const std::string path = dir.File("bundle.pem");
  // The marker "<missing>" leaves the file uncreated, which is a different case from an empty
  // file.
  if (GetParam().content != "<missing>") test_support::WriteFileText(path, GetParam().content);
  const Common::Error error = Thrown([&] { Http::Curl::EnumCACertificatesInFile(Wide(path)); });
  EXPECT_EQ(error.Code(), Http::kSslError);
  EXPECT_EQ(Utf8(error.Message()), "Can't load CA certificates from file: '" + path + "'");
  EXPECT_EQ(error.Reason().Code(), GetParam().causeCode);
  // rfind with position 0 can match only at the start, so this tests for a prefix without fixing
  // the rest of the text. An empty prefix matches any message, which leaves just the code to be
  // checked for the missing file.
  EXPECT_EQ(Utf8(error.Reason().Message()).rfind(GetParam().causePrefix, 0), 0u)
      << Utf8(error.GetText());
}

// A file without a usable certificate is an error, not an empty list. The outer code is kSslError
// in all four cases; only the cause separates a file that cannot be opened, 0x25E000B, from
// content that cannot be used.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCaFileTest,
    testing::Values(
        BadFileCase{"Empty", "", Http::kSslError, "SSL: error:"},
        BadFileCase{"NoCertificate", "just text\n", Http::kSslError, "SSL: error:"},
        BadFileCase{"Broken",
                    "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydA==\n-----END CERTIFICATE-----\n",
                    Http::kSslError, "SSL: error:"},
        BadFileCase{"Missing", "<missing>", 0x25E000B, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The system store's places pointed into a temporary directory.
class SystemCaTest : public CaCertificatesTest {
 protected:
  std::string Bundle(int n) const { return dir_.File("bundle" + std::to_string(n) + ".pem"); }
  std::string Dir(int n) const { return dir_.File("dir" + std::to_string(n)); }

  // Base members are built before these, so dir_ is ready when Bundle() and Dir() are called in
  // the initialisers. None of the four places exists yet; each test creates those it needs.
  test_support::ScopedSystemPath files_{Common::SystemPath::kCaBundleFiles,
                                        Bundle(1) + ":" + Bundle(2)};
  test_support::ScopedSystemPath dirs_{Common::SystemPath::kCaDirectories, Dir(1) + ":" + Dir(2)};
};

// The missing first bundle is passed over and the second used. The directory also holds a
// certificate, so a list of one proves that directories are not added to a bundle.
TEST_F(SystemCaTest, FirstExistingBundleWins) {
  test_support::WriteFileText(Bundle(2), test_support::ReadFileText(certs_.otherFile));
  test_support::WriteFileText(Dir(1) + "/ca.pem", test_support::ReadFileText(certs_.caFile));
  const Http::Curl::CaList list = Http::Curl::EnumSystemCACertificates();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(Bytes(list[0]), TestCertificates::Der(certs_.otherFile));
}

// A bundle counts as found once it exists, even if empty. Its error ends the search, so a broken
// bundle is not hidden by certificates from elsewhere.
TEST_F(SystemCaTest, EmptyBundleFailsWithoutTryingTheDirectories) {
  test_support::WriteFileText(Bundle(1), "");
  test_support::WriteFileText(Dir(1) + "/ca.pem", test_support::ReadFileText(certs_.caFile));
  const Common::Error error = Thrown([] { Http::Curl::EnumSystemCACertificates(); });
  EXPECT_EQ(Utf8(error.Message()), "Can't load CA certificates from file: '" + Bundle(1) + "'");
}

TEST_F(SystemCaTest, DirectoryFilesWhenNoBundle) {
  test_support::WriteFileText(Dir(2) + "/a.pem", test_support::ReadFileText(certs_.caFile));
  test_support::WriteFileText(Dir(2) + "/b.pem", test_support::ReadFileText(certs_.otherFile));
  const Http::Curl::CaList list = Http::Curl::EnumSystemCACertificates();
  ASSERT_EQ(list.size(), 2u);
  // A set, because the order of files within a directory is not fixed. The size is asserted
  // beforehand, since a set would hide a duplicate.
  std::set<std::string> got = {Bytes(list[0]), Bytes(list[1])};
  EXPECT_EQ(got, (std::set<std::string>{TestCertificates::Der(certs_.caFile),
                                        TestCertificates::Der(certs_.otherFile)}));
}

TEST_F(SystemCaTest, NothingFoundListsEveryPlace) {
  const Common::Error error = Thrown([] { Http::Curl::EnumSystemCACertificates(); });
  EXPECT_EQ(error.Code(), Http::kSslError);
  EXPECT_EQ(Utf8(error.Message()),
            "Can't find CA certificates location. Tried:\n  file: " + Bundle(1) +
                "\n  file: " + Bundle(2) + "\n  dir:  " + Dir(1) + "\n  dir:  " + Dir(2));
}

// Order is part of the contract for the bundles: the first existing one wins, so moving an entry
// can change which certificates a machine uses.
TEST(SystemCaPlaces, TheDistributionsBundlesAndDirectories) {
  EXPECT_EQ(Common::GetSystemPath(Common::SystemPath::kCaBundleFiles),
            "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem:/etc/pki/tls/certs/ca-bundle.crt:"
            "/etc/ssl/certs/ca-certificates.crt:/etc/ssl/ca-bundle.pem:/etc/pki/tls/cacert.pem");
  EXPECT_EQ(Common::GetSystemPath(Common::SystemPath::kCaDirectories),
            "/etc/pki/tls/certs:/etc/ssl/certs:/etc/openssl/certs:/usr/local/share/certs");
}

TEST(SystemCaStore, ReadsThisMachinesBundle) {
  if (!FileUtils::FileExist(u"/etc/ssl/certs/ca-certificates.crt")) {
    GTEST_SKIP() << "no Debian CA bundle here";
  }
  // Only a loose lower bound, since the number of certificates depends on the installed bundle.
  EXPECT_GT(Http::Curl::EnumSystemCACertificates().size(), 10u);
}

}  // namespace
