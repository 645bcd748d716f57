// The installer errors the strategies raise themselves.
#pragma once

// InternalError "Internal error at <unit>:<line>: <text>".
[[noreturn]] void RaiseStrategyInternalError(int line, const char* text);
