// Whole-text wildcard matching with caller-chosen wildcard characters, unit by
// unit and case-sensitively. An empty pattern matches every text.
//
//   WildcardMatch(u"report.txt", u"%.txt", u'%', u'_') == true
#pragma once

#include "core/text/common_string.h"

bool WildcardMatch(const Common::String& text, const Common::String& pattern, char16_t many,
                   char16_t one);
