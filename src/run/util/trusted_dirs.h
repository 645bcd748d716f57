// The directories a root run may make its files below: trusted from "/" down (every level
// owned by root or by this user, and nobody else can rename or replace what lies in it),
// the base of the run's extractions, and directories private to this user. Root loads and
// runs what it writes there, so a place another user could change is never taken.
//
//   Common::UniqueFd base = OpenTrustedDirectory(GetExtractBaseDir());   // empty: untrusted
#pragma once

#include <string>

#include "core/linux/unique_fd.h"

// The directory at the resolved `path`, opened component by component without following
// links (O_PATH), when every directory from "/" down is trusted; an empty descriptor
// otherwise.
Common::UniqueFd OpenTrustedDirectory(const std::string& path);
// A directory in which nobody else can rename or replace what we make: on every level
// from "/" down to it (the path resolved) owned by root or us and not writable by others,
// unless sticky (like /tmp) and owned by root or us.
bool IsSafeBaseDirectory(const std::string& path);
// Whether the path is a directory of this user that others cannot enter (not a link).
bool IsOwnPrivateDirectory(const std::string& path);
// HOME when set, else the directory of the program's file, else "/", resolved; "/tmp"
// when that is not a safe base directory (IsSafeBaseDirectory) or this run cannot write
// there.
std::string GetExtractBaseDir();
