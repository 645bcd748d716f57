// The records of the installed products: which uninstall directories count, and the package
// names their uninstall.xml lists.
#include "engine/uninstall/uninstall_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/captured_log.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::WriteFileText;

// Sets the mode with chmod after writing, because the mode of a newly created file depends on the
// umask and these tests turn on exact execute bits.
void Program(const std::string& path, mode_t mode) {
  WriteFileText(path, "#!/bin/sh\n");
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

TEST(InstalledUninstallers, CountsExecutableUninstallersInNameOrder) {
  test_support::TempDir lib;
  // Zeta is created before KeepAndMend, so the expected order can't come from creation order. Mode
  // 0700 is enough to count, while 0644 is not; a hidden product directory, a directory named
  // other than uninstall, an empty one and a plain file are passed over as well.
  Program(lib.File("Zeta/uninstall/uninstall"), 0755);
  Program(lib.File("KeepAndMend/uninstall/uninstall"), 0700);
  Program(lib.File("Plain/uninstall/uninstall"), 0644);
  Program(lib.File(".hidden/uninstall/uninstall"), 0755);
  Program(lib.File("Other/uninstall.pdb/uninstall"), 0755);
  fs::create_directories(lib.File("Empty/uninstall"));
  WriteFileText(lib.File("file"), "x");
  EXPECT_EQ(
      FindInstalledUninstallersIn(lib.path()),
      (std::vector<std::string>{lib.File("KeepAndMend/uninstall"), lib.File("Zeta/uninstall")}));
  // A parent directory that does not exist gives an empty list, not an error.
  EXPECT_TRUE(FindInstalledUninstallersIn(lib.File("missing")).empty());
}

TEST(InstalledPackages, AddsTheNamesOfThePackageElements) {
  test_support::TempDir dir;
  // The file starts with a UTF-8 byte order mark, which the parser has to accept. The custom
  // file's name "x" must stay out of the result, since it is not on a package element.
  WriteFileText(dir.File("uninstall.xml"),
                "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<install-transaction>\n"
                "\t<package name=\"KeepAndMendAgent\" version=\"26.11\" release=\"1\">\n"
                "\t\t<dependency name=\"dkms\"/>\n"
                "\t</package>\n"
                "\t<package name=\"dkms\" version=\"3\" release=\"99\"/>\n"
                "\t<custom-file dir=\"/usr/lib/Tolvane/KeepAndMend/uninstall\" name=\"x\"/>\n"
                "</install-transaction>\n");
  // Starts with an entry to show that names are added to the caller's set and do not replace it.
  std::set<std::string> names{"before"};
  test_support::CapturedLog log;
  GetInstalledPackagesList(dir.path(), names);
  EXPECT_EQ(names, (std::set<std::string>{"KeepAndMendAgent", "before", "dkms"}));
  EXPECT_EQ(log.Text(), "");
  // Widens the path byte by byte, which is right for ASCII paths.
  EXPECT_NE(OpenUninstallXmlIn(Common::String(dir.path().begin(), dir.path().end())), nullptr);
}

TEST(InstalledPackages, AMissingFileAddsNothingSilently) {
  test_support::TempDir dir;
  std::set<std::string> names;
  test_support::CapturedLog log;
  // A product without a record is a normal state, so neither a name nor a warning may come of it.
  GetInstalledPackagesList(dir.path(), names);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(log.Text(), "");
  EXPECT_EQ(OpenUninstallXmlIn(Common::String(u"/nonexistent")), nullptr);
}

TEST(InstalledPackages, AnUnreadableFileIsAWarning) {
  test_support::TempDir dir;
  // The start tag of package "a" is complete, but the document is cut before its end. The name
  // must not be added: a file that fails to parse contributes nothing.
  WriteFileText(dir.File("uninstall.xml"), "<install-transaction><package name=\"a\">");
  std::set<std::string> names;
  test_support::CapturedLog log;
  GetInstalledPackagesList(dir.path(), names);
  EXPECT_TRUE(names.empty());
  EXPECT_NE(log.Text().find("GetInstalledPackagesList: failed to parse uninstall.xml in " +
                            dir.path() + ".\n"),
            std::string::npos);
}

}  // namespace
