/*
 * Makes a uniquely named directory, deletes its whole tree afterwards, and writes and reads whole
 * files in binary mode, so that their bytes stay as given.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_support {

TempDir::TempDir() {
  char pattern[] = "/tmp/mv_test_XXXXXX";
  const char* made = mkdtemp(pattern);
  EXPECT_NE(made, nullptr) << "mkdtemp";
  char real[PATH_MAX];
  path_ = made != nullptr && realpath(made, real) != nullptr ? real : "/tmp";
}

TempDir::~TempDir() {
  // The constructor falls back to /tmp when it could make no directory; removing that would delete
  // the files of other programs.
  if (path_ == "/tmp") return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  EXPECT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace test_support
