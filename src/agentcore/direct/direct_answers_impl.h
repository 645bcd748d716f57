// What the direct client's files share of reading the cloud's answers: the status test of
// an answer that may carry a secret, the account answer and the machine's host name.
#pragma once

#include <string>

#include "agentcore/records/osk_records.h"

namespace Osk {

// CheckResponseStatus for token and registration answers: the exception quotes the body
// in its masked form only.
void CheckSecretAnswerStatus(const OskResponse& response);

// The text "server_url" of an account answer; code 4 otherwise.
std::string ParseAccountServerUrl(const std::string& body);

// gethostname into 64 bytes; "" when it fails.
std::string HostName();

}  // namespace Osk
