// The enhanced-security password of an installation: when the account has enhanced
// security (Compliance mode) on, the operator types the encryption password twice, the
// service validates it and the dialog sets it. Unattended runs never ask; any failure of the
// service is a warning in the trace log and ends the step.
//
//   AskEnhancedSecurityPassword();   // false only when the operator chose "Skip"
#pragma once

#include <string>

// The explanation above the first entry, UTF-8.
std::string EnhancedSecurityExplanation();

bool AskEnhancedSecurityPassword();
