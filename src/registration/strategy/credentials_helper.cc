/*
 * Turns a login and password into runs of the registration tool. Prepare fills the address, login
 * and password that RegisterNow later writes to an options file, so it has to run first. With an
 * interactive operator the derived helper repeats the form and an online check until the pair is
 * accepted. While that goes on skip_ is true, and registration and the DMS step report success
 * without doing anything. The DMS step takes its address and login from options of its own, not
 * from the form.
 */
#include "registration/strategy/credentials_helper.h"

#include <cstdio>

#include "core/catalogue/message_ids.h"
#include "core/text/string_helpers.h"
#include "core/text/utf.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "http/proxy/http_proxy_store.h"
#include "http/transport/transport_errors.h"
#include "registration/strategy/options_file.h"
#include "registration/strategy/strategy_errors_impl.h"
#include "registration/strategy/strategy_text_impl.h"
#include "registration/strategy/tool_run.h"
#include "registration/zorat/zorat_api.h"
#include "resource/string_resource.h"
#include "run/display/notices.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/product/product_dirs.h"
#include "run/util/setup_utils.h"

namespace {

void TellError(const std::string& local) {
  Setup::CurrentOperator().Tell(Setup::ErrorNotice(local, StrategyText::Local(MSG_UI_EXIT)));
}

// The dialog text for an error of the credentials check.
std::string CheckErrorText(const Common::Error& error, const std::string& address) {
  // Built before the switch because two of the cases end with it. The port shown is fixed at 443,
  // whatever the address says. The result is not yet in the local encoding; the caller converts
  // it.
  const std::string connection = StrategyText::Format(MSG_REG_CANNOT_CONNECT, {address, "443"});
  char text[4096];
  switch (error.Code()) {
    case kZoratServerError:
      std::snprintf(text, sizeof text, "%s %s",
                    StrategyText::Utf8(MSG_REG_ACCOUNT_SERVER_UNREACHABLE).c_str(),
                    connection.c_str());
      return text;
    case Http::kTransferError:
      std::snprintf(text, sizeof text, "%s: %s",
                    StrategyText::Utf8(MSG_REG_HTTP_TRANSFER_ERROR).c_str(), connection.c_str());
      return text;
    default:
      // Other errors show just their number; the full text goes to the trace log in
      // CheckCredentialsOnce.
      return StrategyText::Format(MSG_REG_UNEXPECTED_ERROR, {std::to_string(error.Code())});
  }
}

Setup::Question CredentialsForm(const Registration::RegistrationOptions& options) {
  Setup::Question form;
  form.title = StrategyText::Local(MSG_REG_WINDOW_TITLE);
  form.text = StrategyText::Local(MSG_REG_CREDENTIALS_TEXT);
  form.buttons = {StrategyText::Local(MSG_UI_NEXT), StrategyText::Local(MSG_UI_CANCEL)};
  // Prepare reads the answers by position, so the login has to stay first and the password second.
  form.entries = {{StrategyText::Local(MSG_REG_LOGIN), options.login.value_or(""), false},
                  {StrategyText::Local(MSG_REG_PASSWORD), options.password.value_or(""), true}};
  return form;
}

}  // namespace

std::string RegisterWithCredentialsHelper::ServerAddress() const {
  if (options_.zorat) return *options_.zorat;
  std::string address;
  Utf16ToUtf8(address, GetStringResource("DefaultCloudAddress").c_str(), kNoLimit);
  return address;
}

void RegisterWithCredentialsHelper::Prepare() {
  // Clears the flag so that a later RegisterNow really runs the tool.
  skip_ = false;
  address_ = ServerAddress();
  login_ = options_.login.value_or("");
  password_ = options_.password.value_or("");
  // Address and login are written to the options file as plain text, where a line break would
  // start another option. The password is left out of these checks because it is written in
  // Base64.
  CheckOptionValue("--zorat", address_);
  CheckOptionValue("--login", login_);
  CheckTransportOptions(options_);
}

void RegisterWithCredentialsHelper::RegisterLocal(bool) {
  RaiseStrategyInternalError(__LINE__, "Local registration on Zorat is impossible");
}

bool RegisterWithCredentialsHelper::RegisterNow(const RegistrationTarget& target,
                                                const std::string& title) {
  // True here lets the caller count the component as handled.
  if (skip_) {
    TraceLog::Info("skipping registration on TMS");
    return true;
  }
  TraceLog::Info("Register %s", target.componentKey.c_str());
  OptionsFile file;
  file.Line("--raw");
  file.Option("-a", address_);
  file.Option("-o", "register");
  file.TransportLine(GetRegTransportOption(options_));
  file.Option("-s", target.componentKey);
  file.Option("-t", "cloud");
  file.Option("-u", login_);
  file.Line("-b");
  // The password takes the Secret path instead of Option, and the run below asks for masked text
  // in the log; keep the two together when changing either.
  file.Secret("-p", Base64Encode(password_), false);
  const EnlisterOutcome run = RunEnlisterTool(file, title, EnlisterLog::kMaskedText);
  // The failure to make the file is logged and shown no further.
  if (!run.ran) return false;
  // The exit code and the tool's output are judged together with the address, so the result is not
  // simply "exit code is 0".
  return FinishRegistration(*this, address_, run.exitCode, run.output, "register_helper successful",
                            "register_helper failed");
}

bool RegisterWithCredentialsHelper::InitDmsRole() {
  const Registration::RegistrationOptions& options = options_;
  if (skip_ || !options.tmsAddress || !options.tmsLogin || !options.tmsPassword) {
    TraceLog::Info(skip_ ? "skipping initializing DMS role"
                         : "Skip Init DMS - something (address/login/password) missed.");
    // Two cases share this return: skip_ is true when the step is skipped on purpose and false
    // when an option is missing, which gives the right result for both.
    return skip_;
  }
  TraceLog::Info("Init DMS");
  // Kept without the password so that the next line can log it; address and login are quoted so
  // that each stays one shell word. The password is appended in the Run call alone.
  const std::string command = "/usr/sbin/tolvpsh " + ProductFamilyDir() + "/init_dms.py " +
                              ShellQuote(*options.tmsAddress) + " " + ShellQuote(*options.tmsLogin);
  TraceLog::Info("Try to run command: %s", (command + " *****").c_str());
  std::string output;
  const int status = Common::CommandRunner::Current().Run(
      command + " -base64 " + Base64Encode(*options.tmsPassword), {}, &output);
  TraceLog::Info("ret: %d\n Output %s\n", status, output.c_str());
  // Nonzero covers a failing script as well as a negative status for a command that did not start.
  if (status != 0) {
    TraceLog::Error("Failed to Init DMS.");
    return false;
  }
  TraceLog::Info("Init DMS successful.");
  return true;
}

void RegisterOnZoratHelper::Prepare() {
  Setup::Operator& op = Setup::CurrentOperator();
  // Without a screen nobody could correct a refused login, so the values are taken from the
  // options with no online check.
  if (!op.Interactive()) return RegisterWithCredentialsHelper::Prepare();
  // Stays set if Cancel or an exception leaves the loop early.
  skip_ = true;
  address_ = ServerAddress();
  CheckOptionValue("--zorat", address_);
  CheckTransportOptions(options_);
  for (;;) {
    const Setup::Answer answer = op.Ask(CredentialsForm(options_));
    // Button 1 is Cancel, the second in CredentialsForm. The exit code 0 makes it an ordinary end
    // rather than a failure.
    if (answer.button == 1) throw ExitError(0);
    // An answer with fewer entries than the form gives empty strings instead of reading past the
    // end.
    login_ = answer.entries.size() > 0 ? answer.entries[0] : "";
    password_ = answer.entries.size() > 1 ? answer.entries[1] : "";
    // Tested before the online check, so a login the options file could not hold brings the form
    // back without a request.
    if (!OptionValueIsSafe(login_)) {
      TellError(StrategyText::Local(StrategyText::WithOption(MSG_REG_VALUE_LINE_BREAK, "--login")));
      continue;
    }
    // A refusal and a failed connection both lead back to the form; there is no limit on attempts.
    if (CheckCredentialsOnce()) break;
  }
  skip_ = false;
}

bool RegisterOnZoratHelper::CheckCredentialsOnce() {
  TraceLog::Info("Credentials checker begin. Address: %s, User: %s", address_.c_str(),
                 login_.c_str());
  // The connection and the error text use the normalized address, while RegisterNow passes
  // address_ to the tool as it was given.
  const std::string normalized = NormalizeZoratAddress(address_);
  try {
    std::optional<HttpProxySettings> proxy;
    // Copied when there is one; otherwise the optional stays empty and the API is made without a
    // user proxy.
    if (const HttpProxySettings* user = Http::GetCachedUserProxySettings()) proxy = *user;
    ZoratApi api(ZoratConnection(normalized), {WideFromUtf8(login_), WideFromUtf8(password_)},
                 bundle_.GetLocation(), proxy);
    const bool accepted = api.CheckCredentials();
    TraceLog::Info("Credentials checker result: %s", accepted ? "true" : "false");
    if (accepted) return true;
    TellError(StrategyText::Local(MSG_REG_CREDENTIALS_INCORRECT));
  } catch (const Common::Error& error) {
    TraceLog::Info("Credentials checker exception: %s", GetErrorTextUtf8(error).c_str());
    TellError(StrategyText::Local(CheckErrorText(error, normalized)));
  }
  return false;
}
