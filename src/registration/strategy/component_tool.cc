// The registration tool's runs outside the strategies: unregistration at removal and the
// registration update at an upgrade.
#include "registration/strategy/register_helper.h"
#include "registration/strategy/tool_run.h"

namespace {

constexpr int kUpdateRuns = 31;

}  // namespace

bool UnregisterComponent(const std::string& componentKey) {
  return RunToolCommand(EnlisterPath() + " -o unregister -s " + componentKey, 1);
}

bool UpdateComponentRegistration(const std::string& componentKey) {
  return RunToolCommand(EnlisterPath() + " -o register --update -s " + componentKey + " -t cloud",
                        kUpdateRuns);
}
