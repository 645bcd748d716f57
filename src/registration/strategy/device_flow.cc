/*
 * Obtains a token through the device flow while the user works with windows, then registers with
 * it. RegisterNow requests the codes and starts a poller that reports its end through a pipe. The
 * flow's windows watch that pipe, so a result interrupts whichever is open and brings control back
 * to the main loop. There the poller is joined: expiry starts a new round with new codes, while
 * another status ends the loop. On success the token and user code are stored for the base class,
 * whose RegisterNow runs the tool.
 */
#include "registration/strategy/device_flow.h"

#include <unistd.h>

#include <cerrno>

#include "core/catalogue/message_ids.h"
#include "files/linux/find_executable.h"
#include "registration/strategy/browser_launch.h"
#include "registration/strategy/options_file.h"
#include "registration/strategy/strategy_errors_impl.h"
#include "registration/strategy/strategy_text_impl.h"
#include "run/display/notices.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/util/setup_utils.h"

namespace {

// What the windows of the flow show, and the pipe they watch.
struct FlowState {
  DeviceAuthorizationData data;
  std::time_t start = 0;
  // Stays -1 until the poller has started.
  int wakeFd = -1;
};

// Buttons of the main window.
enum MainButton : std::size_t { kShowInfo = 0, kRegister = 1, kCancel = 2 };

Setup::Question Window(MessageId title, MessageId text, int wakeFd) {
  Setup::Question window;
  window.title = StrategyText::Local(title);
  window.text = StrategyText::Local(text);
  window.layout = Setup::Layout::kWindow;
  window.wakeFd = wakeFd;
  return window;
}

Setup::Question MainWindow(int wakeFd) {
  Setup::Question window = Window(MSG_REG_WINDOW_TITLE, MSG_REG_DEVICE_FLOW_TEXT, wakeFd);
  // RegisterNow compares the answer's index with MainButton, so this order and the enum have to
  // change together.
  window.buttons = {StrategyText::Local(MSG_REG_SHOW_INFO),
                    StrategyText::Local(MSG_REG_REGISTER_MACHINE),
                    StrategyText::Local(MSG_UI_CANCEL)};
  window.focus = kRegister;
  return window;
}

void ShowInformation(const FlowState& flow) {
  Setup::Question window = Window(MSG_REG_INFO_TITLE, MSG_REG_INFO_TEXT, flow.wakeFd);
  // Used twice below: once for the text first shown and once as the function that renews it, which
  // keeps the countdown moving. The captured reference is good for as long as Ask runs.
  const auto code = [&flow] {
    return FormatExpiryText(flow.data.user_code, flow.start, flow.data.expires_in);
  };
  window.fields = {{StrategyText::Local(MSG_REG_LINK), flow.data.verification_uri, {}},
                   {StrategyText::Local(MSG_REG_CODE), code(), code}};
  window.buttons = {StrategyText::Local(MSG_UI_CLOSE)};
  // The answer is ignored, even when the pipe ended the window: the byte is still unread, so the
  // main window wakes at once and handles it.
  Setup::CurrentOperator().Ask(window);
}

void TellBrowserProblem(MessageId text) {
  // Unlike the flow's windows this notice is given no wake descriptor, so a poll result is handled
  // after it closes.
  Setup::CurrentOperator().Tell(
      Setup::MessageNotice(StrategyText::Local(text), StrategyText::Local(MSG_UI_OK)));
}

void OpenInBrowser(const FlowState& flow) {
  // No failure in this function ends the flow. The poller keeps running, and the user can still
  // open the link from the information window on another device.
  if (!IsDisplaySet()) {
    TraceLog::Info("RegisterNow failed to launch browser. No display available");
    return TellBrowserProblem(MSG_REG_BROWSER_NO_DISPLAY);
  }
  TraceLog::Info("RegisterNow trying to launch web browser...");
  const std::string xdgOpen = FindExecutable("xdg-open");
  if (xdgOpen.empty()) {
    TraceLog::Info("RegisterNow failed to launch browser. xdg-open not available");
    return TellBrowserProblem(MSG_REG_BROWSER_FAILED);
  }
  // A server may leave this member out; the empty string then fails the https test and ends in the
  // same notice.
  const std::string& uri = flow.data.verification_uri_complete;
  // xdg-open starts whatever handler a scheme has: only a web page is opened.
  if (!IsHttpsUrl(uri)) {
    TraceLog::Info("RegisterNow does not open a verification URI that is not https: <%s>",
                   uri.c_str());
    return TellBrowserProblem(MSG_REG_BROWSER_FAILED);
  }
  if (!LaunchBrowser(xdgOpen, uri)) {
    TraceLog::Info("RegisterNow failed to launch browser.");
    return TellBrowserProblem(MSG_REG_BROWSER_FAILED);
  }
  Setup::Question window = Window(MSG_REG_INFO_TITLE, MSG_REG_BROWSER_STARTING, flow.wakeFd);
  window.buttons = {StrategyText::Local(MSG_UI_OK)};
  Setup::CurrentOperator().Ask(window);
}

void ReadNotification(int fd) {
  char byte = 0;
  // Takes the one byte off the pipe, since an unread byte would wake the next window again. A read
  // interrupted by a signal is repeated; another error or end of file ends the loop.
  while (read(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool RegisterMspOauth2Helper::RegisterNow(const RegistrationTarget& target,
                                          const std::string& title) {
  TraceLog::Info("Running registration using OAuth2 device flow");
  Setup::Operator& op = Setup::CurrentOperator();
  // Someone has to approve the code, so the flow stops before any request when there is no screen.
  if (!op.Interactive()) {
    RaiseStrategyInternalError(
        __LINE__, "OAuth2 device flow is not supported during unattended installation");
  }
  TraceLog::Info("Registration server url:<%s> port:<%u>", address_.c_str(), port_);
  const std::string baseUrl = DeviceFlowBaseUrl(address_);
  TraceLog::Info("BC url:<%s> port:<%u>", baseUrl.c_str(), port_);
  RegistrationServerApi api({baseUrl, static_cast<std::int32_t>(port_)}, std::nullopt,
                            {kTrustCaFile, bundle_.GetLocation(), ""});
  FlowState flow;
  flow.data = RequestDeviceAuthorizationData(api, baseUrl);
  // Taken after the reply has arrived, so the countdown does not include the time of the request.
  flow.start = std::time(nullptr);
  // Declared after api and flow, hence destroyed before them.
  DeviceAuthorizationPoller poller(api, flow.data);
  if (!poller.OpenPipe()) {
    TraceLog::Error("Device poller failed to create notifications pipe, errno:%d", errno);
    throw FatalError();
  }
  flow.wakeFd = poller.Start();
  std::string token;
  DeviceAuthorizationStatus status = DeviceAuthorizationStatus::Failed;
  for (;;) {
    const Setup::Answer answer = op.Ask(MainWindow(flow.wakeFd));
    // Tested before the buttons, because a woken window carries no choice of the user.
    if (answer.woken) {
      ReadNotification(flow.wakeFd);
      status = poller.Join(token);
      // Only expiry goes round again; success, failure and a stop all leave the loop and are told
      // apart below.
      if (status != DeviceAuthorizationStatus::Expired) break;
      // The old poll has been joined by now, so an exception from this request leaves no poll
      // running. The user gets a new code, and the clock restarts with it.
      flow.data = RequestDeviceAuthorizationData(api, baseUrl);
      flow.start = std::time(nullptr);
      poller.Start();
    } else if (answer.button == kShowInfo) {
      ShowInformation(flow);
    } else if (answer.button == kRegister) {
      OpenInBrowser(flow);
    } else if (answer.button == kCancel) {
      // Stop has to come before Join, which would otherwise wait until the poll ended by itself.
      // Whatever token Join delivers is dropped.
      poller.Stop();
      poller.Join(token);
      TraceLog::Info("Registration was cancelled by user");
      return false;
    }
  }
  // A token counts only together with Succeeded; an empty one is then treated as failure even if
  // the status was good.
  if (status != DeviceAuthorizationStatus::Succeeded) token.clear();
  if (token.empty()) {
    TraceLog::Info("Failed to acquire token");
    return false;
  }
  // Both values come from the server and end up in the line-based options file, where a line break
  // would begin another option.
  if (!OptionValueIsSafe(token) || !OptionValueIsSafe(flow.data.user_code)) {
    TraceLog::Error(
        "The token or the user code of the device authorization holds a line "
        "break; the registration tool cannot take it");
    return false;
  }
  TraceLog::Info("Token acquired, starting actual registration");
  // Set before the base call, which takes no token or tag as arguments.
  token_ = token;
  deploymentTag_ = flow.data.user_code;
  return RegisterMspWithTokenHelper::RegisterNow(target, title);
}
