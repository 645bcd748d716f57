/*
 * Builds and throws the strategies' InternalError, with one fixed unit name for all callers.
 */
#include "registration/strategy/strategy_errors_impl.h"
#include "run/errors/installer_error.h"

namespace {

constexpr const char* kUnit = "linux_install/register_helper";

}  // namespace

void RaiseStrategyInternalError(int line, const char* text) {
  InternalError error(kUnit, line);
  // Passed through "%s" so that a percent sign in the text stays literal.
  error.Format("%s", text);
  throw error;
}
