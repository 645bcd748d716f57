// The settings interface started for the run, its failure thrown as the error value the
// program entry reports.
//
//   InitSettingsOrThrow();          // Common::Error when the settings cannot start
//   if (error) RethrowCommonError(error);
#pragma once

#include "core/error/error.h"

// Settings::Initialize; a failure is thrown.
void InitSettingsOrThrow();
// Throws a copy of the error.
[[noreturn]] void RethrowCommonError(const Common::Error& error);
