/*
 * Turns the registration tool's exit code and output into the header and details of an error
 * notice. The exit code decides whether the output is shown as it is, parsed as a server reply or
 * left out. Texts stay in UTF-8 up to the log entry and are converted to the local encoding only
 * for the notice.
 */
#include "registration/strategy/registration_error.h"

#include <json/json.h>

#include "core/catalogue/message_ids.h"
#include "registration/qovra/qovra_helpers.h"
#include "registration/strategy/register_helper.h"
#include "registration/strategy/strategy_text_impl.h"
#include "registration/strategy/tool_output.h"
#include "run/display/notices.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"

namespace {

// What the server's reply (exit codes 3 and 5: "status;reply") says, or "".
std::string ServerReplyDetails(const std::string& output) {
  const CodeAndMessage reply = ParseCodeAndMessage(output);
  // Code 500 yields no details, whatever the reply holds.
  if (reply.code == 500) return "";
  const Json::Value body = ParseJsonBody(reply.message);
  if (body.isNull()) return "";
  // JSON that is not an object, such as an array, has no members to look up, so the reply is shown
  // whole.
  if (!body.isObject()) return reply.message;
  // The description comes before the nested errors: "400;{"error_description":"expired"}" gives
  // "expired" even when "origin" is present.
  const std::string description = JsonStringMember(body, "error_description");
  if (!description.empty()) return description;
  // The body is const, so looking up a missing member gives null and adds nothing.
  const Json::Value& origin = body["origin"];
  if (origin.isNull()) return "";
  return JsonStringMember(FindInnermostSubError(origin), "text");
}

}  // namespace

RegistrationErrorText MakeRegistrationErrorText(const std::string& address, std::uint32_t exitCode,
                                                const std::string& output) {
  // The general header stands unless a case replaces it; an unlisted code such as 7 shows it with
  // no details.
  RegistrationErrorText shown{StrategyText::Utf8(MSG_REG_FAILED), ""};
  switch (exitCode) {
    case 1:
      shown.details = output;
      break;
    case 2: {
      const std::string port = std::to_string(QovraHelpers::GetHttpServerPortNumber());
      // The port is passed twice, as two arguments of the message.
      shown.header = StrategyText::Format(MSG_REG_QOVRA_UNREACHABLE, {port, port});
      shown.details = output;
      break;
    }
    case 3:
    case 5:
      shown.header = StrategyText::Format(MSG_REG_SERVER_PROBLEM, {address});
      shown.details = ServerReplyDetails(output);
      break;
    case 4:
    case 6:
      // The tool's output is dropped here in favour of a fixed text.
      shown.details = StrategyText::Utf8(MSG_REG_BAD_CREDENTIALS);
      break;
    default:
      break;
  }
  return shown;
}

void RegisterHelper::ShowRegistrationError(const std::string& address, std::uint32_t exitCode,
                                           const std::string& output) {
  if (exitCode == 0) return;
  const RegistrationErrorText shown = MakeRegistrationErrorText(address, exitCode, output);
  TraceLog::Info("Showing registration error message with header:\n%s\ndetails:\n%s",
                 shown.header.c_str(), shown.details.c_str());
  Setup::Notice notice =
      Setup::ErrorNotice(StrategyText::Local(shown.header), StrategyText::Local(MSG_UI_CLOSE));
  notice.details = StrategyText::Local(shown.details);
  Setup::CurrentOperator().Tell(notice);
}
