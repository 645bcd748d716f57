// The summary of an installation: the problems the run recorded (status bits, the kernel
// modules' report) or the congratulation, the environment warnings, and what to do when
// the modules' key must be enrolled under Secure Boot, shown in the "Installation
// Completed" window (where the operator may choose to restart) or printed.
//
//   ShowInstallationSummary();   // after RunInstall; GetSecureBootStatus() may then be 10
#pragma once

#include <string>

// The text of the summary from the status word, the flags and the modules' problem lines.
std::string BuildSummaryText(const std::string& moduleProblems);

// Shows (screen on) or prints the summary; stores the reboot choice as the Secure Boot
// outcome (10 for "Restart", 11 otherwise) when a key must be enrolled.
void ShowInstallationSummary();
