#include <gtest/gtest.h>
#include <openssl/x509.h>

#include "http/curl/ca_certificates.h"
#include "http/curl/curl_options_impl.h"
#include "http/http_test_util.h"
#include "http/transport/transport_errors.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

namespace {

struct StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};

class X509StoreTest : public testing::Test {
 protected:
  Http::Curl::CaList Certificates(const std::string& file) const {
    return Http::Curl::EnumCACertificatesInFile(Common::ConvertFromUtf8(file));
  }

  test_support::TempDir dir_;
  test_support::TestCertificates certs_{dir_.path()};
  std::unique_ptr<X509_STORE, StoreFree> store_{X509_STORE_new()};
};

TEST_F(X509StoreTest, DuplicateCertificateIsAccepted) {
  Http::Curl::CaList list = Certificates(certs_.caFile);
  list.push_back(list.front());
  const Http::Curl::CaList other = Certificates(certs_.otherFile);
  list.insert(list.end(), other.begin(), other.end());
  Http::Curl::PopulateX509Store(store_.get(), list);
  Http::Curl::PopulateX509Store(store_.get(), list);
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store_.get());
  EXPECT_EQ(sk_X509_OBJECT_num(objects), 2);
}

TEST_F(X509StoreTest, BrokenDerIsAnSslError) {
  FileUtils::BinaryData broken;
  broken.bytes.reset(new std::uint8_t[3]{0x30, 0x03, 0x01});
  broken.size = 3;
  const Common::Error error =
      HttpTest::Thrown([&] { Http::Curl::PopulateX509Store(store_.get(), {broken}); });
  EXPECT_EQ(error.Code(), Http::kSslError);
  EXPECT_EQ(HttpTest::Utf8(error.Message()).rfind("SSL: error:", 0), 0u)
      << HttpTest::Utf8(error.Message());
}

TEST_F(X509StoreTest, EmptyListAddsNothing) {
  Http::Curl::PopulateX509Store(store_.get(), {});
  EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(store_.get())), 0);
}

}  // namespace
