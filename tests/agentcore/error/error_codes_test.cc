#include "agentcore/error/error_codes.h"

#include <gtest/gtest.h>

#include "agentcore/capi/osk.h"

namespace {

TEST(ErrorCodes, StandardTexts) {
  EXPECT_EQ(Osk::GetErrorCodeText(0), "No error");
  EXPECT_EQ(Osk::GetErrorCodeText(1), "A null pointer was passed as an argument");
  EXPECT_EQ(Osk::GetErrorCodeText(5), "Incorrect credentials");
  EXPECT_EQ(Osk::GetErrorCodeText(8), "Method is not implemented yet");
  EXPECT_EQ(Osk::GetErrorCodeText(12), "Operation was aborted by from client's side");
  EXPECT_EQ(Osk::GetErrorCodeText(15), "Internal server error has occured");
  for (std::uint32_t code : {13u, 14u, 16u, 17u, 18u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Osk::GetErrorCodeText(code), "") << code;
  }
}

TEST(ErrorCodes, HttpStatusToErrorCode) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 4},   {100, 4},  {199, 4},  {200, 0},  {204, 0},  {299, 0},
      {300, 4}, {302, 4},  {399, 4},  {400, 16}, {401, 5},  {402, 16},
      {403, 5}, {404, 16}, {499, 16}, {500, 15}, {503, 15}, {0xFFFFFFFF, 15},
  };
  for (const auto& [status, code] : cases) {
    EXPECT_EQ(Osk::HttpStatusToErrorCode(status), code) << status;
  }
}

TEST(OskErrorCodeText, StoresTheNeededSizeFirstThenCopiesOrRefuses) {
  struct Case {
    std::uint32_t code;
    bool buffer;
    std::size_t size;
    std::uint32_t result;
    std::size_t needed;
    const char* copied;  // null: the buffer stays untouched
  };
  const Case cases[] = {
      {13, true, 1, 0, 1, ""},        {0, true, 8, 11, 9, nullptr},  {0, true, 9, 0, 9, "No error"},
      {0, false, 100, 1, 9, nullptr}, {0, false, 0, 11, 9, nullptr},
  };
  for (const Case& c : cases) {
    char buffer[16] = "untouched";
    std::size_t needed = 0;
    EXPECT_EQ(osk_error_code_text(c.code, c.buffer ? buffer : nullptr, c.size, &needed), c.result)
        << c.code << " size " << c.size;
    EXPECT_EQ(needed, c.needed) << c.code << " size " << c.size;
    EXPECT_STREQ(buffer, c.copied != nullptr ? c.copied : "untouched");
  }
  char buffer[16];
  EXPECT_EQ(osk_error_code_text(0, buffer, sizeof buffer, nullptr), 1u);
}

}  // namespace
