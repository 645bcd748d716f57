// Upper-casing of UTF-16 text with full case mapping in the default ICU
// locale: one character may become several ("ß" becomes "SS").
//
//   Common::String name = u"stra\u00DFe"; ToUpperCase(name);   // u"STRASSE"
#pragma once

#include "core/text/common_string.h"

// False when the text cannot be converted; it is then left unchanged.
bool ToUpperCase(Common::String& text);
