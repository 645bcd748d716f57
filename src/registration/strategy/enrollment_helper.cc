/*
 * Registers components through an enrollment token. Prepare copies the address and token into
 * members, checks them, and resolves the tenant they belong to; RegisterNow reads those members,
 * so Prepare has to run first. Each RegisterNow builds a new options file, runs the tool and, once
 * FinishRegistration reports success, opens the approval page. Failures in Prepare are thrown and
 * so stop the run early, while a failure in the browser step is logged and leaves the result true.
 */
#include "registration/strategy/enrollment_helper.h"

#include "core/catalogue/message_ids.h"
#include "core/text/utf.h"
#include "files/linux/find_executable.h"
#include "http/proxy/http_proxy_store.h"
#include "http/uri/uri_encoding.h"
#include "registration/agentcore/agent_core_front.h"
#include "registration/enrollment/enrollment_token_api.h"
#include "registration/strategy/browser_launch.h"
#include "registration/strategy/options_file.h"
#include "registration/strategy/strategy_errors_impl.h"
#include "registration/strategy/strategy_text_impl.h"
#include "registration/strategy/tool_run.h"
#include "registration/web/secret_mask.h"
#include "run/display/notices.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/util/setup_utils.h"

namespace {

// The agent core retries its connection 30 times 30 seconds apart.
const Common::Retry kAgentCoreRetry{true, 30, 30, {}, {}};

// Makes a new front at each call and drops it on return. By the retry settings above, an agent
// core that does not answer can hold the caller for about 30 x 30 s = 15 minutes.
std::string AgentId() {
  const std::unique_ptr<Registration::AgentCoreFront> front =
      Registration::AgentCoreFrontFactory::Current().Make("enlister_tool", kAgentCoreRetry);
  return front->GetId();
}

}  // namespace

int RunEnlisterWithEnrollmentToken(const std::string& address, const std::string& token,
                                   const std::string& transport, const std::string& componentKey,
                                   const std::string& title, std::string& output) {
  OptionsFile file;
  file.CloudRegistration(componentKey, address);
  // Secret keeps the token out of the file's loggable text, and kNoText goes with it so that the
  // run logs none of the text.
  file.Secret("--enrollment-token", token);
  file.Line("--raw");
  file.TransportLine(transport);
  return RunEnlisterToolStatus(file, title, EnlisterLog::kNoText, output);
}

std::string EnrollmentStatusUrl(const std::string& address, const std::string& token,
                                const std::string& agentId, bool masked) {
  return address + "/ui/approve_reg?enrollment_token=" +
         (masked ? std::string("******") : Http::EncodeSymbols(token, 0)) +
         "&agent_id=" + Http::EncodeSymbols(agentId, 0);
}

void RegisterWithEnrollmentTokenHelper::Prepare() {
  address_ = options_.zorat.value_or("");
  token_ = options_.enrollmentToken.value_or("");
  // These values become lines of the options file much later, in RegisterNow. Checking them here
  // makes a bad one fail before anything is installed, and before the token is used in
  // ResolveTenant.
  CheckOptionValue("--zorat", address_);
  CheckOptionValue("--enrollment-token", token_);
  CheckTransportOptions(options_);
  // Has to come before the question, which shows the tenant's name and identifier. It raises when
  // the tenant cannot be resolved, so an unattended run stops here as well.
  ResolveTenant();
  Setup::Operator& op = Setup::CurrentOperator();
  if (!op.Interactive()) {
    TraceLog::Info(
        "Unattended mode: proceeding with enrollment token registration for tenant "
        "'%s' (%s)",
        tenantName_.c_str(), tenantUuid_.c_str());
    return;
  }
  Setup::Question question;
  question.title = StrategyText::Local(MSG_REG_WINDOW_TITLE);
  question.text = StrategyText::Local(
      StrategyText::Format(MSG_REG_TENANT_QUESTION, {tenantName_, tenantUuid_}));
  question.buttons = {StrategyText::Local(MSG_UI_NEXT), StrategyText::Local(MSG_UI_CANCEL)};
  // The answer is an index into the buttons above: 0 is "Next" and falls through, 1 is "Cancel"
  // and ends the run with exit code 0.
  if (op.Ask(question).button == 1) throw ExitError(0);
}

void RegisterWithEnrollmentTokenHelper::ResolveTenant() {
  TraceLog::Info("Resolving tenant info from enrollment token");
  try {
    HttpProxySettings proxy;
    // Without cached user settings the proxy keeps its default-constructed value.
    if (const HttpProxySettings* user = Http::GetCachedUserProxySettings()) proxy = *user;
    std::unique_ptr<EnterpriseInstaller::EnrollmentTokenApi> api =
        EnterpriseInstaller::CreateEnrollmentTokenApi(address_, bundle_.GetLocation(), proxy,
                                                      token_);
    // Both members are kept in UTF-8, which StrategyText::Format expects of its arguments.
    tenantName_ = Common::ConvertToUtf8(api->GetTenantName());
    tenantUuid_ = Common::ConvertToUtf8(api->GetTenantUUID());
  } catch (const Common::Error& error) {
    const std::string text = GetErrorTextUtf8(error);
    TraceLog::Error("Failed to resolve tenant info from enrollment token: %s", text.c_str());
    Setup::Operator& op = Setup::CurrentOperator();
    // An interactive user first sees the cause itself, since the error raised below carries only
    // the general catalogue message. An unattended run finds the cause in the log.
    if (op.Interactive()) {
      op.Tell(Setup::ErrorNotice(StrategyText::Local(text), StrategyText::Local(MSG_UI_EXIT)));
    }
    RaiseFatalMessage(GetMessageStringW(MSG_REG_TENANT_UNRESOLVED));
  }
  TraceLog::Info("Enrollment token resolved: tenant name='%s', tenant uuid='%s'",
                 tenantName_.c_str(), tenantUuid_.c_str());
}

void RegisterWithEnrollmentTokenHelper::RegisterLocal(bool) {
  RaiseStrategyInternalError(__LINE__, "Local registration with enrollment token is impossible");
}

bool RegisterWithEnrollmentTokenHelper::RegisterNow(const RegistrationTarget& target,
                                                    const std::string& title) {
  std::string output;
  const int code = RunEnlisterWithEnrollmentToken(address_, token_, GetRegTransportOption(options_),
                                                  target.componentKey, title, output);
  // The early return keeps the approval page from opening for a component that was not registered.
  if (!FinishRegistration(*this, address_, code, output,
                          "Enlister tool successful with enrollment token",
                          "Enlister tool failed with enrollment token")) {
    return false;
  }
  // Called after the registration has succeeded; it lets no exception out, so a missing browser
  // cannot turn the result into a failure.
  OpenEnrollmentStatusInBrowser();
  return true;
}

void RegisterWithEnrollmentTokenHelper::OpenEnrollmentStatusInBrowser() {
  // Tested first, so that a machine without a display never waits for the agent core just to build
  // an address nobody will see.
  if (!IsDisplaySet()) {
    TraceLog::Info("Skipping browser launch: no display available");
    return;
  }
  try {
    const std::string agentId = AgentId();
    // The token in whatever form it might stand in the address as well.
    const std::string logged =
        Registration::MaskSecrets(EnrollmentStatusUrl(address_, token_, agentId, true),
                                  {token_, Http::EncodeSymbols(token_, 0)}, "******");
    TraceLog::Info("Opening enrollment status URL in browser: %s", logged.c_str());
    const std::string xdgOpen = FindExecutable("xdg-open");
    if (xdgOpen.empty()) {
      TraceLog::Info("Cannot open browser: xdg-open not found");
      return;
    }
    // The unmasked address is built only for this call and is not logged.
    if (!LaunchBrowser(xdgOpen, EnrollmentStatusUrl(address_, token_, agentId, false))) {
      TraceLog::Info("Failed to launch browser, CreateProcessNoWait returned %d", -1);
    }
  } catch (const Common::Error& error) {
    TraceLog::Info("Failed to open enrollment status in browser: %s",
                   GetErrorTextUtf8(error).c_str());
  } catch (...) {
    // Catches what is not a Common::Error too: an exception from here would leave RegisterNow
    // although the component is already registered.
    TraceLog::Info("Failed to open enrollment status in browser: unknown error");
  }
}
