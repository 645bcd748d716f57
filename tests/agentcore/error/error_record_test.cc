#include "agentcore/error/error_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "agentcore/error/osk_log.h"
#include "support/osk_log_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

std::string Text(const char* text) { return text != nullptr ? text : "(none)"; }

// What RunAndCatch makes of each kind of exception: the record and the one error line.
TEST(RunAndCatch, TurnsEachExceptionKindIntoOneRecordAndOneLogLine) {
  struct Case {
    const char* name;
    std::function<void()> action;
    std::uint32_t code;
    const char* message;
    const char* line;
  };
  const Case cases[] = {
      {"osk error", [] { throw Osk::OskErrorException(11, ""); }, 11, "Passed buffer is too small",
       "level=err; message=osk error: \n\tError Code: 11\n\tDescription: Passed buffer is too "
       "small"},
      {"not implemented", [] { throw Osk::NotImplementedException("Ping"); }, 8,
       "Method is not implemented yet",
       "level=err; message=osk error: \n\tError Code: 8\n\tDescription: Ping not implemented."},
      {"bad_alloc", [] { throw std::bad_alloc(); }, 2, "Not enough memory",
       "level=err; message=allocation has failed: std::bad_alloc"},
      {"invalid_argument", [] { throw std::invalid_argument("bad port"); }, 6, "bad port",
       "level=err; message=internal error has occurred: bad port"},
      {"runtime_error", [] { throw std::runtime_error("boom"); }, 7, "boom",
       "level=err; message=internal error has occurred: boom"},
      {"out_of_range", [] { throw std::out_of_range("far"); }, 7, "far",
       "level=err; message=internal error has occurred: far"},
  };
  for (const Case& c : cases) {
    test_support::OskLogCapture log;
    const Osk::OwnedError record(Osk::RunAndCatch(c.action));
    ASSERT_NE(record, nullptr) << c.name;
    EXPECT_EQ(record->code, c.code) << c.name;
    EXPECT_EQ(Text(record->message), c.message) << c.name;
    EXPECT_THAT(log.Lines(), ElementsAre(c.line)) << c.name;
  }
}

TEST(RunAndCatch, SuccessGivesNoRecordAndOtherExceptionsPass) {
  test_support::OskLogCapture log;
  bool ran = false;
  EXPECT_EQ(Osk::RunAndCatch([&] { ran = true; }), nullptr);
  EXPECT_TRUE(ran);
  EXPECT_THROW(Osk::RunAndCatch([] { throw 42; }), int);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(ErrorFromException, CopiesTheNonEmptyTextsAndTheDetailsInKeyOrder) {
  Osk::OskResponse response;
  response.status = 409;
  response.headerLines = {"Content-Type: application/json"};
  response.body = R"({"domain":"D","code":"CONFLICT","context":{"zeta":"1","alpha":2}})";
  response.target = "PUT http://h/x";
  const Osk::OwnedError record = Osk::ErrorFromException(Osk::OskErrorException(response));
  EXPECT_EQ(record->code, 16u);
  EXPECT_EQ(record->http_status, 409);
  EXPECT_EQ(Text(record->message), response.body);
  EXPECT_EQ(Text(record->domain), "D");
  EXPECT_EQ(Text(record->reason), "CONFLICT");
  EXPECT_EQ(record->debug, nullptr);
  const osk_error_details_t* details = osk_error_get_details(record.get());
  ASSERT_EQ(osk_error_details_count(details), 2u);
  EXPECT_STREQ(osk_error_details_get(details, 0)->key, "alpha");
  EXPECT_STREQ(osk_error_details_get(details, 0)->value, "2");
  EXPECT_STREQ(osk_error_details_get(details, 1)->key, "zeta");
  EXPECT_EQ(osk_error_details_get(details, 2), nullptr);
  EXPECT_STREQ(osk_error_details_find(details, "zeta"), "1");
  EXPECT_EQ(osk_error_details_find(details, "ZETA"), nullptr);
  EXPECT_EQ(osk_error_details_find(details, nullptr), nullptr);
}

TEST(ErrorFromException, OnlyTheExactDomainAndReasonMeanNotRegistered) {
  struct Case {
    const char* body;
    std::uint32_t code;
  };
  const Case cases[] = {
      {R"({"domain":"AGENT_CORE","code":"AGENT_NOT_REGISTERED"})", 14},
      {R"({"domain":"agent_core","code":"AGENT_NOT_REGISTERED"})", 16},
      {R"({"domain":"AGENT_CORE","code":"AGENT_NOT_REGISTERED "})", 16},
      {R"({"domain":"OTHER","code":"AGENT_NOT_REGISTERED"})", 16},
  };
  for (const Case& c : cases) {
    Osk::OskResponse response;
    response.status = 400;
    response.headerLines = {"Content-Type: application/json"};
    response.body = c.body;
    EXPECT_EQ(Osk::ErrorFromException(Osk::OskErrorException(response))->code, c.code) << c.body;
  }
}

TEST(ErrorRecords, NewRecordsAndTheirRelease) {
  const Osk::OwnedError plain(osk_error_new(12));
  EXPECT_EQ(plain->code, 12u);
  EXPECT_EQ(plain->http_status, 0);
  EXPECT_STREQ(plain->message, "Operation was aborted by from client's side");
  EXPECT_EQ(plain->domain, nullptr);
  EXPECT_EQ(plain->details, nullptr);
  EXPECT_STREQ(Osk::OwnedError(osk_error_new(17))->message, "");
  const Osk::OwnedError withMessage(osk_error_new_with_message(6, "host can't be empty"));
  EXPECT_EQ(withMessage->code, 6u);
  EXPECT_STREQ(withMessage->message, "host can't be empty");
  EXPECT_EQ(Osk::OwnedError(osk_error_new_with_message(6, nullptr))->code, 1u);
  EXPECT_EQ(osk_error_free(nullptr), 0);
  EXPECT_EQ(osk_error_free(osk_error_new(3)), 1);
  EXPECT_EQ(osk_error_get_details(nullptr), nullptr);
  EXPECT_EQ(osk_error_details_count(nullptr), 0u);
  EXPECT_EQ(osk_error_details_get(nullptr, 0), nullptr);
  EXPECT_EQ(osk_error_details_find(nullptr, "k"), nullptr);
}

TEST(FailWithContext, LogsTheMessageButNeverTheContext) {
  test_support::OskLogCapture log;
  try {
    Osk::FailWithContext("eyJ-secret-token", "token is expired", 10);
    FAIL() << "nothing thrown";
  } catch (const Osk::OskErrorException& e) {
    EXPECT_EQ(e.Code(), 10u);
    EXPECT_EQ(e.Message(), "token is expired");
    EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
  }
  EXPECT_THAT(log.Lines(), ElementsAre("level=err; message=token is expired"));
}

}  // namespace
