// A temporary directory for one test, removed with everything in it when the object goes,
// and the small whole-file helpers tests use on it.
//
//   test_support::TempDir dir;
//   test_support::WriteFileText(dir.File("a.txt"), "alpha");
//   EXPECT_EQ(test_support::ReadFileText(dir.File("a.txt")), "alpha");
#pragma once

#include <string>

namespace test_support {

class TempDir {
 public:
  // A new directory "/tmp/mv_test_XXXXXX" (the real path, links resolved), mode 0700.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `name` below the directory.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `text` to `path` (replaced), making the parent directories; fails the test when
// the file cannot be written.
void WriteFileText(const std::string& path, const std::string& text);
// The whole file, or "" when it cannot be read.
std::string ReadFileText(const std::string& path);

}  // namespace test_support
