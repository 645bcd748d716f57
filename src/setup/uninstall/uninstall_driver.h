// The uninstall driver: turns off the startup recovery, offers to delete the protected
// partition, asks whether to purge the configuration, unregisters the components, stops
// the services, lets the installer remove the packages, and removes the product's trees
// and lock files unless another product of the family still has an uninstaller.
//
//   RunUninstall(installer);   // ExitError 0 when the operator cancels the confirmation
#pragma once

#include <string>
#include <vector>

#include "setup/install/road_installer.h"

void RunUninstall(RoadInstaller& installer);

// Whether "tolvcmd list disks" names the protected partition ("TOLVANE SA").
bool HasShelterArea();

// The trees and files the clean-up removes, in its order, for the brand name, HOME (null:
// unset) and the purge choice.
struct CleanupLists {
  std::vector<std::string> brandDirs;  // removed recursively
  std::vector<std::string> trees;      // removed recursively
  std::vector<std::string> lockFiles;  // deleted
  std::string home;                    // HOME as given, when set
};
CleanupLists MakeCleanupLists(const std::string& brand, const char* home, bool purge);

// Removes the trees of the lists, then the lock files, each logged. Trees go through
// directory descriptors only, so that an entry swapped for a link meanwhile goes as a link;
// a tree below a HOME that root does not own (the caller's, kept by sudo -E or su -m) is
// left alone with a warning.
void RemoveCleanupTrees(const CleanupLists& lists);

// A file kept across the clean-up when the configuration stays.
struct PreservedFile {
  std::string directory;  // with its trailing slash
  std::string name;
};
// RemoveCleanupTrees with `preserved` put aside in a private directory below the default
// temporary directory first and put back afterwards. A tree holding a preserved file that
// could not be put aside stays, with a warning, so that keeping the configuration never
// loses it.
void CleanUpKeeping(const CleanupLists& lists, const std::vector<PreservedFile>& preserved);
