// How the library quotes an answer body in a log line or an error text. An answer may
// carry a credential (client credentials, tokens, registrations): every member whose name
// holds "token", "secret", "password" or "private key" (in any case, with or without '_'
// or '-'), at any depth, gets the value "***". A JSON body without such a member is
// quoted as it came; a body that is not JSON is quoted whole, unless the answer is one
// that carries credentials or the text holds one of those words: such a body, which
// cannot be masked member by member, is quoted by its length only.
//
//   Osk::QuoteAnswer(R"({"access_token":"abc","expires_in":1})", true);
//       // {"access_token":"***","expires_in":1}
//   Osk::QuoteAnswer("client_secret=abc", true);   // (17 bytes, not JSON)
//   Osk::QuoteAnswer("Bad Gateway", false);        // Bad Gateway
#pragma once

#include <string>

namespace Osk {

std::string QuoteAnswer(const std::string& body, bool carriesCredentials);

// Whether the answers of a request carry credentials: the sign-on ("/idp/clients") and
// the token requests ("/idp/token") of the service and of the cloud. `target` is the
// response's target (method, a blank and the URL; or the path of a local request).
bool AnswerCarriesCredentials(const std::string& target);

// A parser's error text without the part of the input it quotes ("syntax error at line 1
// near: <rest of the line>" keeps "syntax error at line 1"), for answers that carry secrets.
std::string ParseErrorWithoutInput(const std::string& error);

}  // namespace Osk
