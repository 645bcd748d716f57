// Notices titled with the catalogue's words "Message", "Warning" and "Error" in display
// text, for the operator to tell.
//
//   Setup::CurrentOperator().Tell(Setup::WarningNotice(text, LocalText(ok, kNoFitting)));
#pragma once

#include <string>

#include "run/operator/operator.h"

namespace Setup {

Notice MessageNotice(std::string text, std::string button);
Notice WarningNotice(std::string text, std::string button);
Notice ErrorNotice(std::string text, std::string button);

}  // namespace Setup
