// One row of the value-comparison tables: two units, whether they are equal and how the
// left orders against the right. The table test (value_compare_test.cc) also checks the
// swapped pair unless the row says the order is not antisymmetric (a double NaN). Test
// files add their rows with INSTANTIATE_TEST_SUITE_P(Group, ValuePairs, ...).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "config/por/por_test_units.h"

namespace por_test {

struct ValuePairCase {
  const char* name;
  std::function<UnitPtr()> left;
  std::function<UnitPtr()> right;
  bool equal;
  int order;
  bool antisymmetric = true;
};

class ValuePairs : public testing::TestWithParam<ValuePairCase> {};

inline std::string ValuePairName(const testing::TestParamInfo<ValuePairCase>& info) {
  return info.param.name;
}

}  // namespace por_test
