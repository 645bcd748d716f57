#include "registration/strategy/token_helper.h"

#include <cstdio>

#include "core/catalogue/message_ids.h"
#include "registration/strategy/options_file.h"
#include "registration/strategy/strategy_errors_impl.h"
#include "registration/strategy/strategy_text_impl.h"
#include "registration/strategy/tool_run.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/options/setup_options.h"

int RunEnlisterWithToken(const std::string& address, const std::string& token,
                         const std::string& deploymentTag, const std::string& tenant,
                         const std::string& componentKey, const std::string& title,
                         std::string& output) {
  OptionsFile file;
  file.CloudRegistration(componentKey, address);
  file.Secret("--token", token);
  file.Option("--deployment-tag", deploymentTag);
  file.Line("--raw");
  if (!tenant.empty()) file.Option("--tenant", tenant);
  file.TransportLine();
  return RunEnlisterToolStatus(file, title, EnlisterLog::kMaskedText, output);
}

void RegisterMspWithTokenHelper::Prepare() {
  const SetupOptions& options = Options();
  address_ = options.zorat.value_or("");
  port_ = 443;
  if (options.token) token_ = *options.token;
  if (options.tenant) tenant_ = *options.tenant;
  CheckOptionValue("--zorat", address_);
  CheckOptionValue("--token", token_);
  CheckOptionValue("--tenant", tenant_);
  CheckTransportOptions();
}

void RegisterMspWithTokenHelper::RegisterLocal(bool) {
  RaiseStrategyInternalError(__LINE__, "Local registration on Zorat is impossible");
}

bool RegisterMspWithTokenHelper::RegisterNow(const RegistrationTarget& target,
                                             const std::string& title) {
  std::string output;
  const int code = RunEnlisterWithToken(address_, token_, deploymentTag_, tenant_,
                                        target.componentKey, title, output);
  return FinishRegistration(*this, address_, code, output, "Enlister tool successful",
                            "Enlister tool failed");
}
