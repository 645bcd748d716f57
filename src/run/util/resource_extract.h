// Files taken out of the program's resource archive: libraries loaded from there, data
// files and scripts. Relative targets go into a private directory of the run (mode 0700,
// unpredictable name) below the extraction base directory, created through the directory's
// descriptor; it is removed with the run's temporary files. An absolute target is created
// or truncated, never through a symbolic link. A library is loaded through the descriptor
// it was written with, so the file loaded is the file written.
//
//   std::string path = ExtractResource("libgcc_s.so.1", nullptr, true);   // loaded too
//
// Extraction either succeeds or ends the program with exit status 255: callers rely on a
// usable file at the returned path. It ends the program where it failed, whatever the
// caller holds, without unwinding to the entry; the failure goes first to the recorder the
// entry put in place, which records it in the bootstrap report.
#pragma once

#include <string>
#include <vector>

// Takes the failure of an extraction (its exit status and the text it printed) and ends the
// program recording it; when none is in place, or it returns, the program just ends.
using ExtractionFailureRecorder = void (*)(int status, const std::string& description);
// Puts the recorder in place for the rest of the run (null: none); the one before.
ExtractionFailureRecorder UseExtractionFailureRecorder(ExtractionFailureRecorder recorder);

// True when the archive holds the member.
bool HasResource(const char* name);
// Fills the trailing X's of `name` with random letters and digits.
void RandomizeTemplate(std::string& name);
// A new directory "<base>/<prefix>XXXXXX" (mode 0700, unpredictable name), removed with
// the run's temporary files; empty, with errno set, when it cannot be made.
std::string MakeRunPrivateDirectory(const std::string& base, const char* prefix);
// The run's private extraction directory, made on first use below GetExtractBaseDir()
// (util/trusted_dirs.h).
std::string GetExtractDir();
// Writes the member to `destination` (null: the member's name); a relative target lands
// in GetExtractDir(), replacing an earlier extraction of the same name. Libraries (".so"
// in the target) keep mode 0644 and are loaded with `checkLibrary`; ".txt" members get
// 0640, everything else 0750. The written path.
std::string ExtractResource(const char* name, const char* destination, bool checkLibrary);
// Extracts the script, runs it with the arguments (each quoted) and removes it; true when
// it exited with 0.
bool RunFsguardCtlScript(const char* script, const std::vector<std::string>& arguments);
