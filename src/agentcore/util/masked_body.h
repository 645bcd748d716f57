// The masked form of an answer body, for log lines and error texts that quote an answer
// which may carry a credential (token, client-credential and registration answers): every
// member whose name holds "token" or "secret" (in any case), at any depth, gets the value
// "***"; a body that is not JSON becomes "***" as a whole.
//
//   Osk::MaskAnswerBody(R"({"access_token":"abc","expires_in":1})");
//       // {"access_token":"***","expires_in":1}
#pragma once

#include <string>

namespace Osk {

std::string MaskAnswerBody(const std::string& body);

// A parser's error text without the part of the input it quotes ("syntax error at line 1
// near: <rest of the line>" keeps "syntax error at line 1"), for answers that carry secrets.
std::string ParseErrorWithoutInput(const std::string& error);

}  // namespace Osk
