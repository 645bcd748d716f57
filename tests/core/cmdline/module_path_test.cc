// The path normaliser, and the program's own path for the ways a program is started
// (relative path, symbolic link, PATH search, non-ASCII bytes), seen by a probe program.
#include "core/cmdline/module_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

struct NormCase {
  const char* base;
  const char* path;
  const char* result;
};

class NormalizeTest : public ::testing::TestWithParam<NormCase> {};

TEST_P(NormalizeTest, Appends) {
  std::string base = GetParam().base;
  AppendNormalizedPath(base, GetParam().path);
  EXPECT_EQ(base, GetParam().result) << GetParam().base << " + " << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NormalizeTest,
    ::testing::Values(NormCase{"/usr/lib", "../bin/./x", "/usr/bin/x"},
                      NormCase{"/", "../../etc", "/etc"}, NormCase{"/a", "/b//c", "/b/c"},
                      NormCase{"/a", "..", "/"}, NormCase{"/a/b", "c/", "/a/b/c"},
                      NormCase{"", "/x/./y", "/x/y"}, NormCase{"/a", "..b/.c", "/a/..b/.c"}));

// A private directory holding a copy of the probe; removed at the end.
class ModulePathTest : public ::testing::Test {
 protected:
  void CopyProbe(const std::string& to) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(MV_MODULE_PATH_PROBE, to);
    ASSERT_EQ(chmod(to.c_str(), 0755), 0);
  }

  // Runs `program` as argv[0] from `cwd` (searching PATH = `path` when it has no '/');
  // the probe's two lines.
  std::vector<std::string> Run(const std::string& cwd, const std::string& program,
                               const std::string& path = "") {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      if (chdir(cwd.c_str()) != 0) _exit(120);
      if (!path.empty()) setenv("PATH", path.c_str(), 1);
      char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
      execvp(argv[0], argv);
      _exit(121);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  test_support::TempDir dir_;
  const std::string root_ = dir_.path();
};

TEST_F(ModulePathTest, RelativeStartIsMadeAbsolute) {
  CopyProbe(root_ + "/dir/prog");
  const auto lines = Run(root_, "./dir/prog");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], root_ + "/dir/prog");
  EXPECT_EQ(lines[1], root_ + "/dir/prog");
}

TEST_F(ModulePathTest, SymlinkStartGivesTheLinkPath) {
  CopyProbe(root_ + "/dir/prog");
  ASSERT_EQ(symlink("dir/prog", (root_ + "/link").c_str()), 0);
  const auto lines = Run(root_ + "/dir", "../link");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], root_ + "/link");
}

TEST_F(ModulePathTest, PathSearchGivesTheExecutable) {
  CopyProbe(root_ + "/bin/prog");
  ASSERT_EQ(symlink("bin/prog", (root_ + "/alias").c_str()), 0);
  const auto lines = Run("/", "alias", root_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], root_ + "/bin/prog");  // /proc/self/exe names the file itself
}

TEST_F(ModulePathTest, NonAsciiBytesBecomeEscapeUnits) {
  CopyProbe(root_ + "/\xC3\xA9/prog");
  const auto lines = Run(root_, "./\xC3\xA9/prog");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], root_ + "/\xC3\xA9/prog");
  EXPECT_EQ(lines[1], root_ + "/\\uF8C3\\uF8A9/prog");
}

}  // namespace
