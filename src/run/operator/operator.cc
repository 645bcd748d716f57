/*
 * Holds one process-wide, unowned operator pointer; while it is null, callers get a single
 * unattended operator built on first use.
 */
#include "run/operator/operator.h"

#include <utility>

#include "core/base/run_value.h"
#include "run/operator/unattended_operator.h"

namespace Setup {
namespace {

UnattendedOperator& TheUnattendedOperator() {
  static auto* unattended = new UnattendedOperator;  // used until the process ends
  return *unattended;
}

Operator* g_current = nullptr;
const Common::RunValue kCurrent([] { g_current = nullptr; });

}  // namespace

Operator& CurrentOperator() { return g_current != nullptr ? *g_current : TheUnattendedOperator(); }

Operator* UseOperator(Operator* op) { return std::exchange(g_current, op); }

std::size_t UnattendedAnswer(const Question& question) {
  // An answer of 0 still counts as given: with focus 1, button 0 is taken.
  return question.unattended.answer.value_or(question.focus);
}

}  // namespace Setup
