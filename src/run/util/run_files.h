// Files of a run that hold a secret for a program it starts (the registration tool's
// options), in a directory root shares with those programs ("/var/run/Tolvane"). The
// directory is used only when it is root's, no link and nobody else may write it, so that
// the name handed to the program names the file this run wrote. A file gets its name only
// once it is written and its lock is held; the lock stays held until the file is removed,
// and a later run removes the files whose lock nobody holds: those of runs that were killed.
//
//   SharedDirectory dir = OpenRootSharedDirectory("/var/run/Tolvane");
//   RunFile file;
//   if (dir.fd && file.Create(dir, "fileopts", text)) Run(tool + " -f " + file.Path());
//   RemoveDeadRunFiles("/var/run/Tolvane", "fileopts");   // at start, as root
#pragma once

#include <string>

#include "core/linux/unique_fd.h"

struct SharedDirectory {
  std::string path;
  Common::UniqueFd fd;  // empty when the directory is not fit
  int error = 0;        // then an errno value
  std::string refusal;  // and what is wrong, the directory named
};

// The directory, made with mode 0755 when missing. It is refused when it is a link or no
// directory, belongs to another user than this one (root, for the program) or group or
// others may write it.
SharedDirectory OpenRootSharedDirectory(const std::string& path);

// One file "<prefix>XXXXXX" of mode 0600 in such a directory, removed when the object goes.
class RunFile {
 public:
  RunFile() = default;
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;
  ~RunFile();

  // Writes `content` into a new file and names it; false with errno set when it cannot.
  bool Create(const SharedDirectory& directory, const char* prefix, const std::string& content);
  // The file's path; empty before Create.
  const std::string& Path() const { return path_; }

 private:
  bool Name(const SharedDirectory& directory, const char* prefix, bool unnamed);
  void Remove();

  Common::UniqueFd directory_;
  Common::UniqueFd fd_;  // holds the lock
  std::string name_;
  std::string path_;
};

// Removes the files "<prefix>XXXXXX" of the directory whose lock nobody holds, when the
// directory is fit as above; each removal is logged.
void RemoveDeadRunFiles(const std::string& directory, const char* prefix);
