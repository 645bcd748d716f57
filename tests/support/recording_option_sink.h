// An option sink of the libcurl transfer options that records each option instead of
// setting it: "NAME=value" with libcurl's name of the option without "CURLOPT_"
// ("NAME=null" for a null text, "SSL_CTX_FUNCTION" for the TLS-context callback), so that
// the options a request gets are tested without a transfer. Header-only: the test that
// includes it links libcurl.
//
//   test_support::RecordingOptionSink sink;
//   Http::Curl::ApplyTransferPolicy(policy, sink);
//   EXPECT_EQ(sink.lines, (std::vector<std::string>{"SSL_VERIFYPEER=1", "NOSIGNAL=1"}));
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "http/curl/transfer_policy.h"

namespace test_support {

class RecordingOptionSink final : public Http::Curl::OptionSink {
 public:
  void Long(CURLoption option, long value) override {
    lines.push_back(Name(option) + "=" + std::to_string(value));
  }
  void Text(CURLoption option, const char* value) override {
    lines.push_back(Name(option) + "=" + (value != nullptr ? value : "null"));
  }
  void SslContext(Http::Curl::GlobalOptions* options) override {
    lines.push_back("SSL_CTX_FUNCTION");
    data = options;
  }
  // Whether the line was recorded.
  bool Has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Whether the option was set at all.
  bool HasOption(const std::string& name) const {
    for (const std::string& line : lines) {
      if (line.rfind(name + "=", 0) == 0 || line == name) return true;
    }
    return false;
  }

  std::vector<std::string> lines;
  Http::Curl::GlobalOptions* data = nullptr;

 private:
  static std::string Name(CURLoption option) {
    const curl_easyoption* known = curl_easy_option_by_id(option);
    return known != nullptr ? known->name : std::to_string(option);
  }
};

}  // namespace test_support
