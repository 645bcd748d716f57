// The run's list of extracted temporary files, each with a keep flag, emptied at every
// end of the run (also when the process ends through exit()). A private extraction
// directory registered here is removed with everything in it after the files.
//
//   RunTempFiles().Add(path, useInstalledFiles);
//   RunTempFiles().RemoveAll();      // "unlink <path>" per removed file
#pragma once

#include <string>
#include <vector>

class TempFileList {
 public:
  TempFileList() = default;
  TempFileList(const TempFileList&) = delete;
  TempFileList& operator=(const TempFileList&) = delete;
  ~TempFileList();

  void Add(const std::string& path, bool keep);
  // A directory owned by this run; removed whole by RemoveAll.
  void AddPrivateDirectory(const std::string& path);
  // Unlinks every file not marked keep, then removes the private directories.
  void RemoveAll();
  bool Empty() const { return files_.empty() && directories_.empty(); }

 private:
  struct Entry {
    std::string path;
    bool keep;
  };
  std::vector<Entry> files_;
  std::vector<std::string> directories_;
};

// The run's list.
TempFileList& RunTempFiles();
