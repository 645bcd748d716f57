// Osk::Error: what it copies from a library error record.
#include "agentcore/error/osk_error.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "agentcore/error/error_record.h"

namespace {

TEST(OskError, CopiesTheRecordWithAbsentTextsEmptyAndTheLaterOfTwoDetails) {
  osk_error_details details;
  details.entries = {{"address", "gateway:8443"},
                     {"resource", nullptr},
                     {nullptr, "orphan"},
                     {"address", "gateway:443"}};
  char message[] = "bad gateway";
  char reason[] = "BAD_GATEWAY";
  char debug[] = "upstream trace";
  const osk_error_t record{3, 502, message, nullptr, reason, debug, &details};
  const Osk::Error error(record);
  EXPECT_EQ(error.Code(), 3);
  EXPECT_EQ(error.HttpStatus(), 502);
  EXPECT_STREQ(error.what(), "bad gateway");
  EXPECT_EQ(error.Domain(), "");
  EXPECT_EQ(error.Reason(), "BAD_GATEWAY");
  const std::map<std::string, std::string> expected{{"address", "gateway:443"}};
  EXPECT_EQ(error.Details(), expected);
}

TEST(OskError, ARecordWithoutTextsOrDetails) {
  const osk_error_t record{7, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
  const Osk::Error error(record);
  EXPECT_EQ(error.Code(), 7);
  EXPECT_STREQ(error.what(), "");
  EXPECT_TRUE(error.Details().empty());
}

}  // namespace
