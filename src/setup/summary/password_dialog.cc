/*
 * Asks the operator for the encryption password when the account requires one, and hands it to the
 * service. The service is queried first, and the form opens only if the feature is on and the text
 * screen is active. Each press of OK is then judged by one function, whose verdict either repeats
 * the form or ends the dialog. Errors thrown by the service are caught and logged here, so they do
 * not stop the installation.
 */
#include "setup/summary/password_dialog.h"

#include <exception>
#include <memory>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/text/utf.h"
#include "registration/security/enhanced_security_api.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/log/trace_log.h"
#include "run/util/setup_utils.h"
#include "setup/screen/final_windows.h"
#include "setup/screen/text_output.h"

namespace {

using EnhancedSecurity::EnhancedSecurityApi;

Common::String Wide(MessageId id) { return MakeU16String(GetMessageStringW(id)); }

// Fills the placeholder of one catalogue message with the text of another.
Common::String WideWith(MessageId id, MessageId argument) {
  Common::String out;
  return FormatMessageWithArg(out, GetMessageStringW(id), Wide(argument));
}

const char* Local(MessageId id) { return LocalText(GetMessageStringW(id), kNoFitting); }

// The form delivers UTF-8, while the service calls take the product's UTF-16 string.
Common::String WidePassword(const std::string& typed) {
  Common::String wide;
  Utf8ToUtf16(wide, typed.c_str(), typed.size());
  return wide;
}

// Only kAgain keeps the form open; kSet and kEnd both end the dialog as answered, not skipped.
enum class Verdict { kAgain, kSet, kEnd };

// What one press of OK leads to: a message and another round, or the end of the dialog.
Verdict Check(EnhancedSecurityApi& api, const std::string& first, const std::string& second) {
  const char* ok = Local(MSG_UI_OK);
  // Compared before the check for blank, so one empty and one filled entry count as a mismatch,
  // and the blank message means that both are empty.
  if (first != second) {
    ShowMessageBox(Local(MSG_PASSWORD_MISMATCHED), ok);
    return Verdict::kAgain;
  }
  if (first.empty()) {
    ShowMessageBox(Local(MSG_PASSWORD_BLANK), ok);
    return Verdict::kAgain;
  }
  const Common::String password = WidePassword(first);
  try {
    if (!api.ValidatePassword(password).isPasswordValid) {
      ShowMessageBox(Local(MSG_PASSWORD_NOT_COMPLEX), ok);
      return Verdict::kAgain;
    }
  } catch (const Common::Error& error) {
    TraceLog::Warning("Failed to validate enhanced security password:\n%s",
                      GetErrorTextUtf8(error).c_str());
    // Typing again would not cure a failing service, so the dialog ends instead of looping.
    return Verdict::kEnd;
  }
  try {
    api.SetPassword(password);
  } catch (const Common::Error& error) {
    TraceLog::Warning("Failed to set enhanced security password:\n%s",
                      GetErrorTextUtf8(error).c_str());
  }
  // A failed SetPassword gets here too: it is logged, and the operator is not asked again.
  return Verdict::kSet;
}

bool RunDialog(EnhancedSecurityApi& api) {
  const std::string explanation = EnhancedSecurityExplanation();
  PasswordForm form(Local(MSG_COMPLIANCE_TITLE), explanation.c_str(), Local(MSG_COMPLIANCE_CONFIRM),
                    Local(MSG_UI_OK), Local(MSG_UI_SKIP));
  // One form serves all the rounds; Run returning false is the operator's "Skip".
  while (form.Run()) {
    if (Check(api, form.First(), form.Second()) != Verdict::kAgain) return true;
  }
  return false;
}

}  // namespace

std::string EnhancedSecurityExplanation() {
  // The pieces are joined in UTF-16, with "- " before each rule, and converted once at the end.
  Common::String text = WideWith(MSG_COMPLIANCE_EXPLANATION, MSG_COMPLIANCE_DOCUMENTATION);
  text += u"\n\n" + Wide(MSG_COMPLIANCE_PASSWORD_RULES) + u"\n\n";
  text += u"- " + Wide(MSG_COMPLIANCE_UPPERCASE) + u"\n- " + Wide(MSG_COMPLIANCE_LOWERCASE);
  text += u"\n- " + Wide(MSG_COMPLIANCE_NUMBERS) + u"\n- ";
  text += WideWith(MSG_COMPLIANCE_SPECIAL, MSG_COMPLIANCE_SPECIAL_LIST);
  text += u"\n\n" + Wide(MSG_COMPLIANCE_PASSWORD) + u"\n";
  std::string utf8;
  Utf16ToUtf8(utf8, text.c_str(), text.size());
  return utf8;
}

bool AskEnhancedSecurityPassword() {
  // Declared outside the try block because the dialog goes on using it afterwards.
  std::unique_ptr<EnhancedSecurityApi> api;
  bool enabled = false;
  try {
    api = EnhancedSecurity::CreateEnhancedSecurityApi();
    enabled = api->IsEnhancedSecurityEnabled();
    TraceLog::Info("Enhanced security is enabled:%d", enabled ? 1 : 0);
  } catch (const Common::Error& error) {
    TraceLog::Warning("Failed to request enhanced security password:\n%s",
                      GetErrorTextUtf8(error).c_str());
    return true;
  }
  // True also when nothing was asked, which leaves false to mean "Skip" alone.
  if (!enabled || !TextScreenActive) return true;
  return RunDialog(*api);
}
