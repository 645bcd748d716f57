// Files taken out of the program's resource archive: libraries loaded from there, data
// files and scripts. Relative targets go into a private directory of the run (mode 0700,
// unpredictable name) below the extraction base directory; it is removed with the run's
// temporary files. A target is always created new, never through a symbolic link.
//
//   std::string path = ExtractResource("libgcc_s.so.1", nullptr, true);   // loaded too
//
// Extraction either succeeds or ends the program (exit status 255, the bootstrap report
// recording the failure): callers rely on a usable file at the returned path.
#pragma once

#include <string>
#include <vector>

// True when the archive holds the member.
bool HasResource(const char* name);
// A directory in which nobody else can rename or replace what we make: ours and not
// writable by others, or sticky (like /tmp) and owned by root or us.
bool IsSafeBaseDirectory(const std::string& path);
// Whether the path is a directory of this user that others cannot enter (not a link).
bool IsOwnPrivateDirectory(const std::string& path);
// A new directory "<base>/<prefix>XXXXXX" (mode 0700, unpredictable name), removed with
// the run's temporary files; empty, with errno set, when it cannot be made.
std::string MakeRunPrivateDirectory(const std::string& base, const char* prefix);
// HOME when set, else the directory of the program's file, else "/"; "/tmp" when that
// directory belongs to someone else or others may write to it.
std::string GetExtractBaseDir();
// The run's private extraction directory, made on first use below GetExtractBaseDir().
std::string GetExtractDir();
// Writes the member to `destination` (null: the member's name); a relative target lands
// in GetExtractDir(). Libraries (".so" in the target) keep mode 0644 and are loaded with
// `checkLibrary`; ".txt" members get 0640, everything else 0750. The written path.
std::string ExtractResource(const char* name, const char* destination, bool checkLibrary);
// Extracts the script, runs it with the arguments (each quoted) and removes it; true when
// it exited with 0.
bool RunFsguardCtlScript(const char* script, const std::vector<std::string>& arguments);
