/*
 * Holds the operator that the run talks to and builds titled notices. CurrentOperator returns the
 * one installed with UseOperator, or a shared unattended operator while none is installed, so
 * callers need no null check.
 */
#include "setup_base/operator/operator.h"

#include <utility>

#include "core/base/run_value.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "setup_base/display/local_text.h"
#include "setup_base/operator/unattended_operator.h"

namespace Setup {
namespace {

UnattendedOperator& TheUnattendedOperator() {
  // Never deleted, so references to it stay valid even while static objects are destroyed at exit.
  static auto* unattended = new UnattendedOperator;  // used until the process ends
  return *unattended;
}

Operator* g_current = nullptr;
const Common::RunValue kCurrent([] { g_current = nullptr; });

Notice Titled(MessageId title, std::string text, std::string button) {
  return {LocalText(GetMessageStringW(title), kNoFitting), std::move(text), std::move(button)};
}

}  // namespace

Operator& CurrentOperator() { return g_current != nullptr ? *g_current : TheUnattendedOperator(); }

// Returns the operator it replaces, null if there was none, so that the caller can put it back
// later.
Operator* UseOperator(Operator* op) { return std::exchange(g_current, op); }

std::size_t UnattendedAnswer(const Question& question) {
  // A set answer wins even when it is 0, since the optional is tested and not its value; otherwise
  // the focused choice counts.
  return question.unattended.answer.value_or(question.focus);
}

Notice MessageNotice(std::string text, std::string button) {
  return Titled(MSG_UI_MESSAGE, std::move(text), std::move(button));
}

Notice WarningNotice(std::string text, std::string button) {
  return Titled(MSG_UI_WARNING, std::move(text), std::move(button));
}

Notice ErrorNotice(std::string text, std::string button) {
  return Titled(MSG_ERROR, std::move(text), std::move(button));
}

}  // namespace Setup
