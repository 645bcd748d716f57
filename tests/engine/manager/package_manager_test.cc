// The package manager: which bundle entries become packages, its private directory, and the
// packages of the uninstall metadata.
#include "engine/manager/package_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine_test_util.h"
#include "files/zip/zip_file.h"
#include "run/errors/installer_error.h"
#include "support/raised_message.h"

namespace {

namespace fs = std::filesystem;
using engine_test::EngineFixture;
using engine_test::Xml;

// Keeps the order of pool.packages, so a comparison checks both which entries were taken and in
// what order, without needing the private directory's name.
std::vector<std::string> FileNames(const PackageManager& pool) {
  std::vector<std::string> names;
  for (Package* package : pool.packages) {
    names.push_back(fs::path(package->GetFilePath()).filename().string());
  }
  return names;
}

class Manager : public EngineFixture {
 protected:
  void SetUp() override { System(engine_test::kDebian); }
  // The same bytes go to UseBundle and to the directory returned, so both stand for one archive.
  // The added padding.bin does not end in .rpm and so plays no part in the expected package lists.
  std::unique_ptr<si_dir> Bundle(const std::vector<test_support::ZipMember>& members) {
    std::vector<test_support::ZipMember> all = members;
    all.push_back({"padding.bin", std::string(5000, 'p'), 0});
    const std::string bytes = test_support::BuildZip(all).bytes;
    UseBundle(bytes);
    return OpenZipDir(test_support::ByteFile::Make(bytes));
  }
};

TEST_F(Manager, LoadsEntriesEndingInDotRpmOnly) {
  PackageManager pool;
  // The suffix match is case-sensitive and needs something before it: b-1.RPM and the bare .rpm
  // drop out, as does dir.rpm/, whose name ends in a slash. Two of the six entries remain, in
  // bundle order.
  ASSERT_TRUE(pool.LoadFromDirectory(*Bundle({{"a-1.rpm", "a", 8},
                                              {"b-1.RPM", "b", 8},
                                              {".rpm", "c", 8},
                                              {"dir.rpm/", "", 0},
                                              {"blkshot26_modules.lst", "6.1\n", 8},
                                              {"x.rpm", "x", 0}})));
  EXPECT_EQ(FileNames(pool), (std::vector<std::string>{"a-1.rpm", "x.rpm"}));
  const std::string dir = pool.GetTempDir();
  EXPECT_EQ(fs::path(dir).parent_path(), temp_.path());
  // With position 0, rfind can match at the start alone, so this is a prefix test; the rest of the
  // name is not fixed.
  EXPECT_EQ(fs::path(dir).filename().string().rfind("RPMS.", 0), 0u);
  struct stat info {};
  ASSERT_EQ(stat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(Manager, ABundleWithoutPackagesMakesNoDirectory) {
  {
    // The inner scope destroys the pool before the parent directory is examined, so nothing may be
    // left once its life is over.
    PackageManager pool;
    EXPECT_FALSE(pool.LoadFromDirectory(*Bundle({{"fsguard.lst", "6.1\n", 8}})));
  }
  EXPECT_TRUE(fs::is_empty(temp_.path()));
}

TEST_F(Manager, AnEntryThatClimbsOutIsRefused) {
  PackageManager pool;
  const auto bundle = Bundle({{"a-1.rpm", "a", 8}, {"../x.rpm", "x", 8}});
  EXPECT_EQ(test_support::RaisedMessage<FatalError>([&] { pool.LoadFromDirectory(*bundle); }),
            "The package bundle holds the entry '../x.rpm', whose name cannot be used as a file "
            "name.");
  // The private directory lies directly under temp_, so this is where ../x.rpm would have landed.
  EXPECT_FALSE(fs::exists(temp_.File("x.rpm")));
}

TEST_F(Manager, ADirectoryThatCannotBeMadeIsFatal) {
  // Nothing creates this parent, so making the directory fails with ENOENT, whose text ends the
  // expected message.
  test_support::ScopedSystemPath missing(Common::SystemPath::kDefaultTempDir,
                                         temp_.File("missing"));
  PackageManager pool;
  EXPECT_EQ(test_support::RaisedMessage<FatalError>([&] { pool.GetTempDir(); }),
            "Failed to create temporary file '" + temp_.File("missing") +
                "/RPMS.XXXXXX': No such file or directory");
}

TEST(ManagerMetadata, AddsTheDescribedPackages) {
  PackageManager pool;
  // The registry element between the two packages is passed over, which leaves a count of 2.
  pool.AddFromXml(
      *Xml("<uninstall><package name=\"a\" version=\"1\"/><registry/>"
           "<package name=\"b\"><dependency name=\"a\"/></package></uninstall>"));
  ASSERT_EQ(pool.packages.size(), 2u);
  EXPECT_NE(pool.FindByNameA("a"), nullptr);
  DependencyList requirements;
  pool.FindByNameA("b")->GetRequires(requirements);
  ASSERT_EQ(requirements.size(), 1u);
  EXPECT_TRUE(requirements[0]->IsSatisfiedBy(*pool.FindByNameA("a")));
}

}  // namespace
