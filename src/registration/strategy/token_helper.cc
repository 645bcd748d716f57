/*
 * Registers a component by writing an access token into an options file and running the external
 * tool on it. Prepare has to come first: it copies the options into the members and checks them,
 * and RegisterNow then hands those members to RunEnlisterWithToken and the exit code with the
 * output to FinishRegistration. RunEnlisterWithToken takes all its values as arguments, so it also
 * serves callers without this helper.
 */
#include "registration/strategy/token_helper.h"

#include <cstdio>

#include "core/catalogue/message_ids.h"
#include "registration/strategy/options_file.h"
#include "registration/strategy/strategy_errors_impl.h"
#include "registration/strategy/strategy_text_impl.h"
#include "registration/strategy/tool_run.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"

int RunEnlisterWithToken(const std::string& address, const std::string& token,
                         const std::string& deploymentTag, const std::string& tenant,
                         const std::string& transport, const std::string& componentKey,
                         const std::string& title, std::string& output) {
  OptionsFile file;
  file.CloudRegistration(componentKey, address);
  file.Secret("--token", token);
  file.Option("--deployment-tag", deploymentTag);
  file.Line("--raw");
  // An empty tenant leaves the option out altogether, while the deployment tag above is written
  // even when it is empty.
  if (!tenant.empty()) file.Option("--tenant", tenant);
  file.TransportLine(transport);
  return RunEnlisterToolStatus(file, title, EnlisterLog::kMaskedText, output);
}

void RegisterMspWithTokenHelper::Prepare() {
  address_ = options_.zorat.value_or("");
  port_ = 443;
  // An absent token or tenant leaves the member as it was, whereas an absent address sets it to
  // the empty text.
  if (options_.token) token_ = *options_.token;
  if (options_.tenant) tenant_ = *options_.tenant;
  CheckOptionValue("--zorat", address_);
  CheckOptionValue("--token", token_);
  CheckOptionValue("--tenant", tenant_);
  CheckTransportOptions(options_);
}

void RegisterMspWithTokenHelper::RegisterLocal(bool) {
  RaiseStrategyInternalError(__LINE__, "Local registration on Zorat is impossible");
}

bool RegisterMspWithTokenHelper::RegisterNow(const RegistrationTarget& target,
                                             const std::string& title) {
  std::string output;
  const int code =
      RunEnlisterWithToken(address_, token_, deploymentTag_, tenant_,
                           GetRegTransportOption(options_), target.componentKey, title, output);
  return FinishRegistration(*this, address_, code, output, "Enlister tool successful",
                            "Enlister tool failed");
}
