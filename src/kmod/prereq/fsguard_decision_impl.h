// Inside the file-protection decision: the decision kept for the run (none before it is
// made), which a new run and the test hooks of prereq_testing.h forget.
#pragma once

#include <optional>

std::optional<bool>& FsguardDecision();
