// Product directories and files: exported-variables lines and the run's library paths,
// installed or extracted from the archive.
#include "run/product/product_dirs.h"

#include <gtest/gtest.h>

#include <string>

#include "support/captured_log.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using test_support::CapturedLog;
using test_support::ReadFileText;
using test_support::TempDir;
using test_support::WriteFileText;

// Checks that a configuration line is appended only when its text is not there yet, and that a
// library's path is either just composed, for an installed product, or comes from a real
// extraction out of the archive. Tests that touch files do so in a temporary directory of their
// own, so they can run in any order.
TEST(ExportedVariables, ALineIsAddedOnce) {
  TempDir dir;
  const std::string path = dir.File("config");
  AppendConfigLineOnce(path, "export OST_SERVERLESS=1\n");
  AppendConfigLineOnce(path, "export OST_SERVERLESS=1\n");
  EXPECT_EQ(ReadFileText(path), "export OST_SERVERLESS=1\n");
  AppendConfigLineOnce(path, "export NOSMBFS=1\n");
  EXPECT_EQ(ReadFileText(path), "export OST_SERVERLESS=1\nexport NOSMBFS=1\n");

  // The search is for the text anywhere in the file, not for a whole line: this comment ends with
  // the export, so nothing is appended.
  WriteFileText(path, "# set: export OST_SERVERLESS=1\n");
  AppendConfigLineOnce(path, "export OST_SERVERLESS=1\n");
  EXPECT_EQ(ReadFileText(path), "# set: export OST_SERVERLESS=1\n") << "a longer line counts";

  // The parent directory does not exist, and the call has to return quietly and leave no text
  // there.
  AppendConfigLineOnce(dir.File("missing/config"), "export X=1\n");
  EXPECT_EQ(ReadFileText(dir.File("missing/config")), "");
}

TEST(InstallSO, InstalledFilesAreNamedWithoutLooking) {
  CapturedLog log(3);
  EXPECT_EQ(GetInstallSO("libpopt.so", true, nullptr),
            "/usr/lib/Tolvane/KeepAndMend/uninstall/libpopt.so");
  // The third argument names another member, yet the path is built from the first one alone.
  EXPECT_EQ(GetInstallSO("no-such-file.so", true, "libpopt.so"),
            "/usr/lib/Tolvane/KeepAndMend/uninstall/no-such-file.so");
  EXPECT_NE(log.Text().find(":GetInstallSO(libpopt.so,1)\n"), std::string::npos);
}

TEST(InstallSO, ArchiveMembersAreExtractedUnderTheName) {
  TempDir home;
  test_support::ScopedEnv env("HOME", home.path());
  const std::string path = GetInstallSO("nofips-copy.cnf", false, "openssl_nofips.cnf");
  EXPECT_EQ(path.substr(path.rfind('/')), "/nofips-copy.cnf");
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // test.
  EXPECT_EQ(path.rfind(home.path(), 0), 0u) << path;
  EXPECT_EQ(ReadFileText(path),
            ReadFileText(std::string(MV_SOURCE_DIR) + "/resources/archive/openssl_nofips.cnf"));
}

}  // namespace
