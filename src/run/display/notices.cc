/*
 * Builds notices whose title is a catalogue word in the local encoding, not shortened to the
 * screen width; the caller's text and button label are moved through without conversion, so they
 * must arrive as display text.
 */
#include "run/display/notices.h"

#include <utility>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "run/display/local_text.h"

namespace Setup {
namespace {

Notice Titled(MessageId title, std::string text, std::string button) {
  return {LocalText(GetMessageStringW(title), kNoFitting), std::move(text), std::move(button)};
}

}  // namespace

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
