// Texts of the registration strategies: catalogue texts and "{N}" patterns filled with
// UTF-8 values, in UTF-8 for the trace log and in the local encoding for the screen.
#pragma once

#include <string>
#include <vector>

#include "core/catalogue/catalogue.h"

namespace StrategyText {

std::string Utf8(MessageId id);
// The catalogue pattern with "{N}" replaced by the UTF-8 arguments.
std::string Format(MessageId id, const std::vector<std::string>& arguments);
// A catalogue text of printf style with its one "%s" replaced by the option's name.
std::string WithOption(MessageId id, const std::string& option);
// A UTF-8 text in the local multibyte encoding.
std::string Local(const std::string& utf8);
// A catalogue text in the local encoding.
std::string Local(MessageId id);

}  // namespace StrategyText
