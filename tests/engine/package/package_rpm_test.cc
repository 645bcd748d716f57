// Packages of real RPM files, asked with the real rpm: the further test packages (dotted
// names, a summary with no-break spaces, a vendor, requirements the model renames) in a zip
// bundle, and the package container as built.
#include <dirent.h>
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_test_util.h"
#include "engine/manager/package_manager.h"
#include "engine/manager/versions.h"
#include "files/posix/posix_dir.h"
#include "files/posix/posix_file.h"
#include "files/zip/zip_file.h"
#include "support/captured_log.h"

namespace {

namespace fs = std::filesystem;
using engine_test::EngineFixture;

// Loads packages from zip bundles of real RPM files through the package manager and compares what
// rpm reports with the expected values. Two tests build no bundle themselves but open the finished
// container, while the others zip the extra packages together with fsguard. In both cases the
// bundle is opened as a directory, the manager loads its packages from it, and lookups by name
// then give the package to question. Expectations depend on the simulated system, which must be
// set before loading, and the extracted copies live as long as the manager.
std::string Utf8(const Processor::String& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Returns null when the file cannot be opened. The check is an EXPECT because gtest's ASSERT
// macros need a function returning void, so callers that dereference the result rely on the file
// being there. On success the zip directory takes over the open file.
std::unique_ptr<si_dir> OpenBundle(const std::string& path) {
  posix_dir errors("/");
  std::unique_ptr<ri_file> file(OpenPosixFile(errors, path.c_str(), O_RDONLY, true, 0));
  EXPECT_TRUE(file) << path;
  return file ? OpenZipDir(std::move(file)) : nullptr;
}

// The system is set to Debian before each test body runs. A test for another system calls System
// again before it loads packages.
class RealRpm : public EngineFixture {
 protected:
  void SetUp() override { System(engine_test::kDebian); }

  // A zip bundle of the further test packages and fsguard of the package set.
  std::unique_ptr<si_dir> ExtraBundle() {
    std::vector<test_support::ZipMember> members;
    // Directory iteration has no fixed order, so the order of members in the bundle is not fixed
    // either, and the tests look packages up by name instead of by position.
    for (const fs::directory_entry& entry : fs::directory_iterator(MV_TEST_EXTRA_RPMS)) {
      members.push_back(
          {entry.path().filename().string(), test_support::ReadFileText(entry.path().string()), 0});
    }
    members.push_back(
        {"fsguard-1.1-1602.noarch.rpm",
         test_support::ReadFileText(std::string(MV_TEST_BUNDLE) + "/fsguard-1.1-1602.noarch.rpm"),
         8});
    return OpenBundle(UseBundle(test_support::BuildZip(members).bytes));
  }
};

TEST_F(RealRpm, AttributesComeFromThePackageFile) {
  PackageManager pool;
  // The opened bundle is a temporary that is gone after this statement. What the packages answer
  // later has to come from their extracted copies.
  ASSERT_TRUE(pool.LoadFromDirectory(*ExtraBundle()));
  Package* dotted = pool.FindByNameA("sample.dotted.pkg");
  ASSERT_NE(dotted, nullptr);
  EXPECT_EQ(Utf8(dotted->GetVersion()), "1.2.3");
  EXPECT_EQ(Utf8(dotted->GetRelease()), "4.el8");
  EXPECT_EQ(Utf8(dotted->GetFullName()), "sample.dotted.pkg-1.2.3-4.el8");
  EXPECT_EQ(Utf8(dotted->GetSummary()), "Summary with no-break spaces");
  EXPECT_EQ(Utf8(dotted->GetVendor()), "Tolvane Test");
  EXPECT_EQ(Utf8(dotted->GetDescription()),
            "sample.dotted.pkg 1.2.3-4.el8: a stand-in package of the test package set.");
  EXPECT_EQ(dotted->GetSize(), 30u) << "the one file it carries";
  Package* plain = pool.FindByNameA("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(Utf8(plain->GetVendor()), "(none)") << "rpm's word for a missing tag";
  // A find from the end limited to position 0 is a starts-with test: the copy must lie in a
  // directory under the fixture's temporary path whose name begins with RPMS.
  EXPECT_EQ(std::string(dotted->GetFilePath()).rfind(temp_.path() + "/RPMS.", 0), 0u);
}

TEST_F(RealRpm, RequirementsComeAsRpmListsThemWithTheRenames) {
  PackageManager pool;
  ASSERT_TRUE(pool.LoadFromDirectory(*ExtraBundle()));
  DependencyList requirements;
  pool.FindByNameA("sample.dotted.pkg")->GetRequires(requirements);
  std::vector<std::string> names;
  for (const auto& dependency : requirements) names.push_back(Utf8(dependency->GetName()));
  // Bash 5 keeps dkms; a C library of 2.3.2 or later keeps tolvane-glibc.
  ASSERT_FALSE(IsGlibcOlderThan("2.3.2")) << gnu_get_libc_version();
  // Whole names are counted, so tolvane-glibc-devel does not count towards tolvane-glibc, and a
  // requirement listed twice would fail.
  for (const char* expected : {"dkms", "tolvane-glibc", "tolvane-glibc-devel"}) {
    EXPECT_EQ(std::count(names.begin(), names.end(), expected), 1) << expected;
  }
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& n) {
    return n.rfind("rpmlib(", 0) == 0;
  })) << "rpm's own requirements are kept";
  // The entry put in beforehand must be gone afterwards, since a package without conflicts still
  // clears the caller's list.
  std::vector<std::string> conflicts = {"x"};
  pool.FindByNameA("plain")->GetConflicts(conflicts);
  EXPECT_TRUE(conflicts.empty());
}

// The element written by a package read through rpm is the form the uninstall metadata uses, so a
// package described from it must give the same full name and the same requirements in the same
// order.
TEST_F(RealRpm, ThePackageElementRoundTripsThroughTheMetadataForm) {
  PackageManager pool;
  ASSERT_TRUE(pool.LoadFromDirectory(*ExtraBundle()));
  Package* dotted = pool.FindByNameA("sample.dotted.pkg");
  const std::unique_ptr<XmlTag> element = dotted->ToXml();
  std::unique_ptr<Package> described = CreatePackageDescr(*element);
  EXPECT_EQ(Utf8(described->GetFullName()), Utf8(dotted->GetFullName()));
  DependencyList a;
  DependencyList b;
  dotted->GetRequires(a);
  described->GetRequires(b);
  // An ASSERT, because the loop below indexes both lists by the size of the first.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(Utf8(a[i]->GetName()), Utf8(b[i]->GetName()));
  }
  EXPECT_EQ(Utf8(element->GetAttribute("release", u"")), "4.el8");
}

TEST_F(RealRpm, TheContainerGivesItsTenPackagesAndTakesThemAlong) {
  std::string directory;
  {
    // The inner block ends the manager's life before the last check, which needs the directory
    // path saved outside it.
    PackageManager pool;
    std::unique_ptr<si_dir> container = OpenBundle(MV_CONTAINER_PATH);
    // The option names the same archive that was opened as a directory, and it is set before
    // loading.
    Options().packagesBundle = MV_CONTAINER_PATH;
    ASSERT_TRUE(container);
    ASSERT_TRUE(pool.LoadFromDirectory(*container));
    // A set makes the comparison independent of load order but hides duplicates, which is why the
    // number of packages is checked separately.
    std::set<std::string> names;
    for (Package* package : pool.packages) names.insert(Utf8(package->GetName()));
    EXPECT_EQ(names,
              (std::set<std::string>{"KeepAndMendAgent", "KeepAndMendBootableComponents",
                                     "PcsPlugin", "ProxmoxPlugin", "MySQLPlugin", "OraclePlugin",
                                     "fsguard", "blkshot26_modules", "dkms", "dkms20"}));
    EXPECT_EQ(pool.packages.size(), 10u);
    directory = pool.GetTempDir();
    // Counting by extension shows that each of the ten packages has its own copy on disk while the
    // manager is alive.
    std::size_t copies = 0;
    for (const auto& entry : fs::directory_iterator(directory)) {
      copies += entry.path().extension() == ".rpm" ? 1 : 0;
    }
    EXPECT_EQ(copies, 10u);
  }
  EXPECT_FALSE(fs::exists(directory)) << "files and directory go with the manager";
}

TEST_F(RealRpm, CloudLinuxLoadsNoDkmsPackages) {
  // Replaces the Debian system from SetUp. It has to come before loading, because the packages are
  // filtered while they are loaded.
  System(engine_test::kCloudLinux);
  test_support::CapturedLog log;
  PackageManager pool;
  std::unique_ptr<si_dir> container = OpenBundle(MV_CONTAINER_PATH);
  Options().packagesBundle = MV_CONTAINER_PATH;
  ASSERT_TRUE(pool.LoadFromDirectory(*container));
  // The same container gives ten packages on Debian. Without dkms and dkms20 eight remain.
  EXPECT_EQ(pool.packages.size(), 8u);
  EXPECT_EQ(pool.FindByNameA("dkms"), nullptr);
  EXPECT_EQ(pool.FindByNameA("dkms20"), nullptr);
  EXPECT_NE(log.Text().find(":Skipping installation of dkms on CloudLinux\n"), std::string::npos);
}

}  // namespace
