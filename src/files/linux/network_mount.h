// Directories named ".mnt_net_<name>" in the system's run directory are network mounts.
// The range-lock table asks whether a path lies inside one before it picks the kind of
// lock a CIFS file gets.
//
//   if (IsOnNetworkMount("/run/.mnt_net_share/a.txt")) { ... }
#pragma once

#include <string>
#include <string_view>

// The canonical form of "/var/run" (the plain text when it cannot be resolved) followed by
// "/.mnt_net_"; computed once.
const std::string& NetworkMountPrefix();

// True when the absolute path lies strictly inside a network-mount directory. An empty or
// relative path is a caller error (reported through a safe assertion) and answers false.
bool IsOnNetworkMount(std::string_view path);

// The same test against a given prefix.
bool IsOnNetworkMount(std::string_view path, std::string_view prefix);
