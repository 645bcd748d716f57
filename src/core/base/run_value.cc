/*
 * Constructors append to one list, built on first use and never freed, so neither start-up nor
 * exit order can invalidate it.
 */
#include "core/base/run_value.h"

#include <vector>

namespace Common {
namespace {

std::vector<RunValue::Reset>& Resets() {
  static auto* resets = new std::vector<RunValue::Reset>;  // registered before main
  return *resets;
}

}  // namespace

RunValue::RunValue(Reset reset) { Resets().push_back(reset); }

void ResetRunValues() {
  for (RunValue::Reset reset : Resets()) reset();
}

}  // namespace Common
