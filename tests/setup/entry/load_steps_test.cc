// The steps that load popt and newt: they take the machine's library or the copies, and
// remove the copies once loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "run/loader/library_loader.h"
#include "setup/entry/run_time_libraries.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// The tests copy real libraries from this directory. If one is missing, copy_file throws and the
// test fails.
constexpr const char* kLibDir = "/usr/lib/x86_64-linux-gnu";

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The code under test may unlink what it loads, so it is given a copy in the temporary directory.
// copy_file follows symbolic links, so the result is a regular file of its own.
std::string CopyOf(const TempDir& dir, const char* library, const char* name) {
  const std::string copy = dir.File(name);
  fs::copy_file(std::string(kLibDir) + "/" + library, copy);
  return copy;
}

TEST(LoadSteps, PoptFromTheCopyWhenTheMachineHasNoneAndTheCopyGoes) {
  TempDir dir;
  const std::string copy = CopyOf(dir, "libpopt.so.0", "libpopt.so");
  // Loaded libraries are counted for the whole process, so the test compares with a starting
  // count. That count is also the index of the next handle: starting from 0, popt is handle 0 and
  // the count becomes 1.
  const std::size_t before = LoadedLibraryCount();
  LoadPopt({"libmv-none.so"}, copy, false, false);
  ASSERT_EQ(LoadedLibraryCount(), before + 1);
  EXPECT_NE(dlsym(LoadedLibraryHandle(before), "poptGetContext"), nullptr);
  EXPECT_FALSE(Exists(copy)) << "unlinked once loaded";
  // The machine's popt wins over an installed copy, which stays where it is.
  const std::string installed = CopyOf(dir, "libpopt.so.0", "installed-libpopt.so");
  LoadPopt(kMachinePoptNames, installed, true, false);
  EXPECT_EQ(LoadedLibraryCount(), before + 2);
  EXPECT_TRUE(Exists(installed));
}

TEST(LoadSteps, DisabledNativeNewtLoadsTheCopiesOfSlangThenNewt) {
  TempDir dir;
  const std::string slang = CopyOf(dir, "libslang.so.2", "libslang.so");
  const std::string newt = CopyOf(dir, "libnewt.so.0.52", "libnewt.so");
  const std::size_t before = LoadedLibraryCount();
  // The last argument is true here, so the copies are used even though machine names are passed.
  // Newt depends on slang, so slang must come first: from a count of 2, slang is handle 2 and newt
  // is handle 3.
  LoadNewt(kMachineNewtNames, newt, slang, false, true);
  ASSERT_EQ(LoadedLibraryCount(), before + 2);
  EXPECT_NE(dlsym(LoadedLibraryHandle(before), "SLang_init_tty"), nullptr) << "slang first";
  EXPECT_NE(dlsym(LoadedLibraryHandle(before + 1), "newtInit"), nullptr);
  EXPECT_FALSE(Exists(slang));
  EXPECT_FALSE(Exists(newt));
}

}  // namespace
