// Every close and fclose of the system goes through SafeClose and SafeFClose:
// they call the C library's own close/fclose and fail fast when a descriptor
// that was not open is closed (EBADF), which otherwise hides double closes that
// later close somebody else's descriptor. TOLVANE_SAFE_CLOSE, read at start-up,
// picks the reaction: unset or "abort": abort(); "break": debug trap; other: none.
//
//   SafeCloseSuspendChecks();   // a forked child closing every number from 3 up
//   for (int fd = 3; fd < limit; ++fd) SafeClose(fd);
//   SafeCloseResumeChecks();
#pragma once

#include <cstdio>

enum class SafeCloseMode { Off = 0, Abort = 1, Break = 2 };

// The mode for a value of TOLVANE_SAFE_CLOSE (null: unset).
SafeCloseMode ParseSafeCloseMode(const char* value);
// The mode of this process, fixed before main.
SafeCloseMode CurrentSafeCloseMode();

// The C library's close/fclose result, errno as they left it.
int SafeClose(int fd);
int SafeFClose(std::FILE* stream);

// Turn the EBADF reaction off and on again around a sweep over descriptor numbers.
void SafeCloseSuspendChecks();
void SafeCloseResumeChecks();

// Mark the code between fork and exec (or the child's exit): no reaction there.
void SetInForkedChild();
void ClearInForkedChild();

// Resolve the C library's close and fclose now (the launcher does so before fork,
// where the dynamic loader must not be entered); a failure follows the mode.
void ResolveLibcClose();
void ResolveLibcFclose();
void ResolveLibcCloseFunctions();
