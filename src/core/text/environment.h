// Environment variables read as UTF-16. An unset variable, an empty one and
// one whose value is not well-formed UTF-8 all read as empty.
//
//   Common::String home; GetEnvironmentVariable(home, u"HOME");
#pragma once

#include "core/text/common_string.h"

// Answers `value`, which holds the variable's value or is empty.
Common::String& GetEnvironmentVariable(Common::String& value, const Common::String& name);
