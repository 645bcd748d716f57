/*
 * Asks the catalogue again at each call and keeps no copy of the number.
 */
#include "core/text/plural.h"

#include <cstdlib>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"

int PluralRuleNumber() {
  const char* text = GetMessageStringA(MSG_PLURAL_RULE);
  return text == nullptr ? 0 : std::atoi(text);
}
