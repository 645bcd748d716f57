// Whether a text holds a part: the one substring test the tests share, so that a check of
// a log, a report or a command line reads EXPECT_TRUE(Has(log, "the line")).
#pragma once

#include <string_view>

namespace test_support {

inline bool Has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace test_support
