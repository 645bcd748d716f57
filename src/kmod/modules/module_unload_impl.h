// Inside the unloading of the snapshot module: which lines of "lsof -Fp" name a process
// that may be signalled.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// The process id of a line "p<digits>" (a trailing LF allowed); none for any other line.
std::optional<unsigned long> LsofProcessLine(const std::string& line);
// Whether a process id that lsof named may get the signal: 2 to `pidMax`, not `self`
// (0 and -1 would reach a whole process group or every process).
bool MaySignalProcess(unsigned long pid, pid_t self, unsigned long pidMax);
