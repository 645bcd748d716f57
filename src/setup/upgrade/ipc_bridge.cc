/*
 * Decodes the upgrade tool's JSON reports and passes them to the caller's IpcControl. Consume
 * checks the control type first; completions go through ReadCompletion to the sink and then to the
 * trap, while the other types go to ConsumeAction, which needs the action's names before it looks
 * at anything else. The small readers return false for a missing or wrongly typed member, and a
 * report lacking something it needs is dropped without a log line. Nothing is remembered here
 * between reports.
 */
#include <json/value.h>

#include <cstring>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/text/base64.h"
#include "core/text/string_helpers.h"
#include "setup/upgrade/upgrade_client_impl.h"

namespace EnterpriseUpgrade {
namespace {

constexpr const char* kSource = "enterprise/tools/upgrade/client/source/ipc_bridge";

// Consume tests a range from the first to the last of these, so a value added after kOutOfInterest
// needs that bound moved as well as a case in ConsumeAction.
enum CtrlType : std::uint32_t {
  kCompletion = 1,
  kMessage = 2,
  kProgress = 3,
  kIssue = 4,
  kScheduling = 5,
  kSchedulingSkipped = 6,
  kInInterest = 7,
  kOutOfInterest = 8,
};

// Gives a null pointer for an absent member, which keeps it apart from a member holding JSON null;
// ReadText depends on that difference. The value must be an object, as JsonStream checks before
// handing it on.
const Json::Value* Member(const Json::Value& object, const char* name) {
  return object.find(name, name + std::strlen(name));
}

// A string member; a JSON null reads as the empty string.
bool ReadText(const Json::Value& object, const char* name, std::string& out) {
  const Json::Value* member = Member(object, name);
  if (member == nullptr || !(member->isString() || member->isNull())) return false;
  out = member->isNull() ? std::string() : member->asString();
  return true;
}

bool ReadWideText(const Json::Value& object, const char* name, Common::String& out) {
  std::string text;
  if (!ReadText(object, name, text)) return false;
  U16FromUtf8(out, text.c_str());
  return true;
}

bool ReadNumber(const Json::Value& object, const char* name, std::uint32_t& out) {
  const Json::Value* member = Member(object, name);
  if (member == nullptr || !member->isUInt()) return false;
  out = member->asUInt();
  return true;
}

bool ReadAction(const Json::Value& object, IpcActionInfo& action) {
  return ReadText(object, "Action", action.Action) && ReadText(object, "Workflow", action.Workflow);
}

// The serialized error of "ErrorPayload" in standard Base64; empty when the member is
// missing, is not a string, does not decode or does not deserialize.
Common::Error ReadPayload(const Json::Value& object) {
  const Json::Value* member = Member(object, "ErrorPayload");
  if (member == nullptr || !member->isString()) return Common::Error();
  const std::string text = member->asString();
  // Leaves at least three bytes for every four characters: 8 characters give (24 + 6) / 4 = 7
  // bytes for at most 6 decoded. Empty text still gets one byte, so the comparison of end with the
  // start of the buffer works there too.
  std::vector<std::uint8_t> bytes((3 * text.size() + 6) / 4);
  const std::uint8_t* end =
      DecodeBase64A(bytes.data(), text.data(), text.data() + text.size(), kBase64DecodeTable, true);
  if (end == nullptr || end == bytes.data()) return Common::Error();
  return Common::DeserializeError(bytes.data(), static_cast<std::uint32_t>(end - bytes.data()));
}

// The status and error of a completion report; false when the report is to be ignored.
bool ReadCompletion(const Json::Value& object, std::uint32_t& status, Common::Error& error) {
  const Json::Value* member = Member(object, "CompletionStatus");
  status = 0;
  error = Common::Error();
  // A report without a numeric status counts as success, with status 0 and an empty error. A
  // number that is no unsigned integer, such as -1 or 1.5, gets the report ignored instead.
  if (member == nullptr || !member->isNumeric()) return true;
  if (!member->isUInt()) return false;
  status = member->asUInt();
  switch (status) {
    case 0:
      return true;
    case 1:
      error = Common::Error(kUpgradeActionsFailed, GetMessageStringW(MSG_UPGRADE_ACTIONS_FAILED),
                            MV_SITE("ReadCompletion"));
      return true;
    case 2:
      error = ReadPayload(object);
      // Without a failed error in the payload the report is ignored, and the trap keeps what it
      // held before.
      return error.Failed();
    case 3:
      error = Common::Error(kUpgradeInterrupted, GetMessageStringW(MSG_UPGRADE_INTERRUPTED),
                            MV_SITE("ReadCompletion"));
      return true;
    default:
      return false;
  }
}

}  // namespace

IpcBridge::IpcBridge(std::shared_ptr<IpcControl> control, IpcCompletionTrap& trap)
    : control_(std::move(control)), trap_(trap) {}

void IpcBridge::Consume(const Json::Value& object) {
  std::uint32_t type = 0;
  if (!ReadNumber(object, "CtrlType", type) || type < kCompletion || type > kOutOfInterest) return;
  if (type != kCompletion) {
    ConsumeAction(type, object);
    return;
  }
  std::uint32_t status = 0;
  Common::Error error;
  if (!ReadCompletion(object, status, error)) return;
  control_->OnCompletion(status, error);
  trap_.SetCompletion(error);
}

void IpcBridge::ConsumeAction(std::uint32_t type, const Json::Value& object) {
  IpcActionInfo action;
  // Both names must be present, though a null one passes as an empty string.
  if (!ReadAction(object, action)) return;
  Common::String details;
  switch (type) {
    case kMessage:
      if (ReadWideText(object, "Details", details)) control_->OnActionMessage(action, details);
      return;
    case kInInterest:
      if (ReadWideText(object, "Details", details)) control_->OnActionInInterest(action, details);
      return;
    case kProgress: {
      IpcProgress progress;
      if (ReadNumber(object, "ProgressCurrent", progress.current) &&
          ReadNumber(object, "ProgressTotal", progress.total)) {
        control_->OnActionProgress(action, progress);
      }
      return;
    }
    case kIssue:
      // An issue without a readable error is dropped, whereas a skipped scheduling below is passed
      // on even with an empty one.
      if (const Common::Error error = ReadPayload(object)) control_->OnActionIssue(action, error);
      return;
    case kScheduling:
      control_->OnActionScheduling(action);
      return;
    case kSchedulingSkipped:
      control_->OnActionSchedulingSkipped(action, ReadPayload(object));
      return;
    case kOutOfInterest: {
      std::uint32_t status = 0;
      // Unlike in a completion, a missing status drops the report here, as does 3 or more.
      if (ReadNumber(object, "CompletionStatus", status) && status <= 2) {
        control_->OnActionOutOfInterest(action, status, ReadPayload(object));
      }
      return;
    }
  }
}

}  // namespace EnterpriseUpgrade
