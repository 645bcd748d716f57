// The conversion of the library's error records into the setup's error chains: which
// record kind, which parameters, the address of an "address" detail, and the network
// failures that become 0x40015 "Network disconnected.".
#include "agentcore/front/front_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "agentcore/error/error_record.h"
#include "support/utf8_text.h"

namespace {

using test_support::Utf8;

struct RecordSpec {
  std::uint32_t code = 4;
  std::int32_t status = 0;
  const char* message = "it failed";
  const char* domain = nullptr;
  const char* reason = nullptr;
  const char* debug = nullptr;
  std::map<std::string, std::string> details;
};

char* Copy(const char* text) { return text != nullptr ? strdup(text) : nullptr; }

Osk::OwnedError Record(const RecordSpec& spec) {
  Osk::OwnedError record(new osk_error_t{});
  record->code = spec.code;
  record->http_status = spec.status;
  record->message = Copy(spec.message);
  record->domain = Copy(spec.domain);
  record->reason = Copy(spec.reason);
  record->debug = Copy(spec.debug);
  if (!spec.details.empty()) {
    record->details = new osk_error_details{spec.details, {}};
    for (const auto& [key, value] : record->details->map) {
      record->details->entries.push_back({key.c_str(), value.c_str()});
    }
  }
  return record;
}

Common::Error Convert(const RecordSpec& spec, const std::string& resource = "") {
  return OstrelClient::ToCommonError(Record(spec).get(), resource, MV_ERROR_SITE("Test"));
}

TEST(ToCommonError, WithoutStatusAPlainRecordAndCode3IsTheNetwork) {
  RecordSpec spec;
  spec.code = 7;
  const Common::Error plain = Convert(spec);
  EXPECT_EQ(plain.Code(), OstrelClient::kOskClientError);
  EXPECT_STREQ(plain.Names(), "code,$module");
  EXPECT_EQ(plain.FindNumber("code"), 7);
  EXPECT_EQ(Utf8(plain.Message()), "it failed");
  EXPECT_FALSE(plain.Reason());

  spec.code = 3;
  const Common::Error network = Convert(spec);
  EXPECT_EQ(network.Code(), 0x40015u);
  EXPECT_EQ(Utf8(network.Message()), "Network disconnected.");
  EXPECT_STREQ(network.Function(), "ToCommonError");
  EXPECT_STREQ(network.Reason().Names(), "code,$module");
  EXPECT_EQ(network.Reason().FindNumber("code"), 3);
}

TEST(ToCommonError, WithStatusTheRecordKindFollowsDomainAndResource) {
  struct Case {
    const char* label;
    const char* domain;
    const char* resource;
    const char* names;
  };
  const Case cases[] = {
      {"status", nullptr, "/a", "code,HttpStatus,$module"},
      {"detailed", "AGENT_CORE", "", "code,HttpStatus,Domain,Reason,DebugMessage,$module"},
      {"resource", "AGENT_CORE", "/a",
       "code,HttpStatus,Domain,Reason,DebugMessage,Resource,$module"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordSpec spec;
    spec.code = 16;
    spec.status = 404;
    spec.domain = c.domain;
    spec.reason = "NOT_FOUND";
    const Common::Error error = Convert(spec, c.resource);
    EXPECT_EQ(error.Code(), OstrelClient::kOskClientError);
    EXPECT_STREQ(error.Names(), c.names);
    EXPECT_EQ(error.FindNumber("code"), 16);
    EXPECT_EQ(error.FindNumber("HttpStatus"), 404);
    const Common::Error http = error.Reason();
    EXPECT_EQ(http.Code(), 0x247000Du);
    EXPECT_EQ(http.FindNumber("status"), 404);
    EXPECT_EQ(Utf8(http.Message()), "it failed");
    EXPECT_FALSE(http.Reason());
  }
  RecordSpec spec;
  spec.status = 409;
  spec.domain = "AGENT_CORE";
  const Common::Error error = Convert(spec, "/api/x");
  EXPECT_STREQ(error.FindNarrow("Domain"), "AGENT_CORE");
  EXPECT_STREQ(error.FindNarrow("Reason"), "");
  EXPECT_STREQ(error.FindNarrow("DebugMessage"), "");
  EXPECT_STREQ(error.FindNarrow("Resource"), "/api/x");
  EXPECT_EQ(error.FindNarrow("host"), nullptr);
}

TEST(ToCommonError, NetworkReasonsPutTheDisconnectionOnTop) {
  struct Case {
    const char* reason;
    bool network;
  };
  const Case cases[] = {{"BAD_GATEWAY", true},
                        {"DNS_LOOKUP_ERROR", true},
                        {"NETWORK_ERROR", true},
                        {"NETWORK_UNAVAILABLE", true},
                        {"GATEWAY_TIMEOUT", true},
                        {"3", true},
                        {"03", true},
                        {"0x3", true},
                        {"3abc", true},
                        {"bad_gateway", false},
                        {"BAD_GATEWAY ", false},
                        {"4", false},
                        {"", false},
                        {"99999999999999999999", false},
                        {"0x", false},
                        {nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason != nullptr ? c.reason : "(none)");
    RecordSpec spec;
    spec.status = 502;
    spec.domain = "AGENT_CORE";
    spec.reason = c.reason;
    const Common::Error error = Convert(spec);
    if (c.network) {
      EXPECT_EQ(error.Code(), 0x40015u);
      EXPECT_EQ(error.Reason().Code(), OstrelClient::kOskClientError);
      EXPECT_EQ(error.Reason().Reason().Code(), 0x2470015u);
    } else {
      EXPECT_EQ(error.Code(), OstrelClient::kOskClientError);
    }
  }
}

TEST(ToCommonError, AnAddressDetailNamesTheServerAtTheChainsEnd) {
  struct Case {
    const char* address;
    const char* host;  // null: no address record
    std::int64_t port;
  };
  // An answer's address far longer than any address is refused, never parsed to a crash.
  const std::string overlong = "https://gateway/" + std::string(100000, 'a');
  const Case cases[] = {{"gateway:8443", "gateway", 8443},
                        {"https://gateway", "gateway", 443},
                        {"  http://gate.example:80/x  ", "gate.example", 80},
                        {"  ", nullptr, 0},
                        {"", nullptr, 0},
                        {"gate\nway", nullptr, 0},
                        {overlong.c_str(), nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address).substr(0, 40));
    RecordSpec spec;
    spec.status = 503;
    spec.details = {{"address", c.address}, {"other", "x"}};
    const Common::Error http = Convert(spec).Reason();
    ASSERT_EQ(http.Code(), 0x2470012u);
    const Common::Error address = http.Reason();
    if (c.host == nullptr) {
      EXPECT_FALSE(address);
      continue;
    }
    ASSERT_TRUE(address);
    EXPECT_EQ(address.Code(), OstrelClient::kOskClientError);
    EXPECT_STREQ(address.Names(), "host,port,$module");
    EXPECT_STREQ(address.FindNarrow("host"), c.host);
    EXPECT_EQ(address.FindNumber("port"), c.port);
    EXPECT_EQ(Utf8(address.Message()), "it failed");
  }
}

TEST(ToCommonError, NullIsSuccessAndTheFreeingFormFrees) {
  EXPECT_FALSE(OstrelClient::ToCommonError(nullptr, "", MV_ERROR_SITE("Test")));
  // Run under the address sanitizer, a record left behind shows as a leak.
  const Common::Error error = OstrelClient::ToCommonErrorAndFree(
      osk_error_new_with_message(6, "bad"), "", MV_ERROR_SITE("Test"));
  EXPECT_EQ(error.FindNumber("code"), 6);
  EXPECT_STREQ(error.Function(), "Test");
}

}  // namespace
