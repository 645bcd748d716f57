// "{N}" placeholder substitution in message texts: "{N}" is replaced by
// argument N; inserted text is never searched again. There is no escape for
// braces, and an index past the argument list ends the substitution.
//
//   FormatString(u"{0} of {1}", {u"3", u"7"}) == u"3 of 7"
#pragma once

#include <string>
#include <vector>

#include "core/text/common_string.h"

std::string FormatStringA(const std::string& pattern, const std::vector<std::string>& arguments);
Common::String FormatString(const Common::String& pattern,
                            const std::vector<Common::String>& arguments);
