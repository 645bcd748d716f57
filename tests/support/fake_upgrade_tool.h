// The product's upgrade tool for tests: a script in a directory of the test's that appends
// each run's arguments as a line to `<dir>/upgrade_runs` and reports a completed run on
// standard output, registered where the program looks for the tool (a private registry of
// the test's must be in place).
//
//   test_support::ScopedRegistryRoot registry;
//   const std::string tool = test_support::InstallFakeUpgradeTool(dir.path());
//   ...
//   EXPECT_EQ(test_support::ReadFileText(dir.File("upgrade_runs")), "--workflow=qovra\n");
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "config/registry/reg_helpers.h"
#include "core/text/utf.h"
#include "support/temp_dir.h"

namespace test_support {

// The tool's path.
inline std::string InstallFakeUpgradeTool(const std::string& dir) {
  const std::string tool = dir + "/upgrade_tool";
  WriteFileText(tool, "#!/bin/bash\necho \"$*\" >> " + dir +
                          "/upgrade_runs\necho '{\"CtrlType\":1,\"CompletionStatus\":0}'\n");
  chmod(tool.c_str(), 0755);
  Common::String wide;
  Utf8ToUtf16(wide, tool.c_str(), tool.size());
  EXPECT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE,
                                          u"Software\\Tolvane\\UpgradeTool", u"executable",
                                          Common::RegValueData(wide)));
  return tool;
}

}  // namespace test_support
