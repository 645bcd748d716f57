// The run's own temporary directories marked as alive: each holds the file ".mvsetup-alive"
// on which the run keeps an exclusive lock until it ends, so that a later run tells the
// directories of killed runs ("/var/tmp/RPMS.*", "/root/mvsetup-res.*", a whole copy of the
// bundle among them, the compiler check's "/tmp/mvsetup.*") from those of runs still going,
// and removes the former at its start.
//
//   MarkRunDirectoryAlive(dir);                       // right after the directory is made
//   ReleaseRunDirectory(dir);                         // before it is removed
//   RemoveDeadRunDirectories(RunDirectoryPlaces());   // at start, as root
#pragma once

#include <string>
#include <vector>

// Creates the lock file in the directory (made by this run), its lock taken before the file
// has its name; logs and goes on when it cannot, the directory is then only not marked.
void MarkRunDirectoryAlive(const std::string& directory);
// Removes the lock file and gives the lock up, before the directory itself goes (without
// the file no other run takes it for dead); nothing for a directory that is not marked.
void ReleaseRunDirectory(const std::string& directory);

// Whether `name` is one of this program's temporary directories: "RPMS.", "mvsetup-res.",
// "mvsetup-data.", "mvsetup-cron.", "mvsetup-rpmdb.", "mvsetup." or "tolvane-keep-" and
// the six characters of mkdtemp.
bool IsRunDirectoryName(const std::string& name);
// The directories of `places` that hold such directories of killed runs: owned by this
// user, private to it, with a lock file nobody holds. Each is removed whole (through
// directory descriptors) and logged. Directories without the lock file are left: they may
// belong to a run that has only just made them. So is a kept-files directory that holds
// anything (its files may be the only copies left), with a warning.
void RemoveDeadRunDirectories(const std::vector<std::string>& places);
// Where the runs make them: the temporary directory, the extraction base, /tmp, /var/tmp and
// the compiler check's place.
std::vector<std::string> RunDirectoryPlaces();
