// Registry files at paths others may have prepared: links and FIFOs planted where a file
// should be, and directories others may write into. Nothing is followed, waited for,
// created through them or written into them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "registry_test_util.h"
#include "support/scoped_env.h"

namespace {

class RegistrySafety : public ::testing::Test {
 protected:
  std::string GlobalFile() const { return root_.MachineFile("Global"); }

  test_support::ScopedUmask umask_{022};
  RegTest::ScopedRegistryRoot root_;
};

// What others may plant at a registry file's path in a directory root writes to: nothing
// is followed, waited for or created through it, and the read or write fails at once.
struct PlantedCase {
  const char* label;
  void (*plant)(const std::string& file, const std::string& target);
};

class PlantedFile : public RegistrySafety, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedFile, IsRefusedAtOnceAndWhatItNamesStaysUntouched) {
  ASSERT_EQ(mkdir(root_.Machine().c_str(), 0755), 0);
  const std::string target = root_.Path() + "/root-only";
  GetParam().plant(GlobalFile(), target);
  const bool targetExisted = RegTest::Exists(target);
  const auto start = std::chrono::steady_clock::now();
  Common::String value;
  EXPECT_TRUE(RegTest::ReadString(RegTest::kGlobal, u"v", value));
  EXPECT_TRUE(RegTest::WriteString(RegTest::kGlobal, u"v", u"written"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(RegTest::Exists(target), targetExisted);
  if (targetExisted) {
    EXPECT_EQ(test_support::ReadFileText(target), "secret\n");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  EXPECT_FALSE(RegTest::Exists(GlobalFile() + ".tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedFile,
    ::testing::Values(PlantedCase{"Fifo",
                                  [](const std::string& file, const std::string&) {
                                    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
                                  }},
                      PlantedCase{"DanglingLink",
                                  [](const std::string& file, const std::string& target) {
                                    ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
                                  }},
                      PlantedCase{"LinkToARootFile",
                                  [](const std::string& file, const std::string& target) {
                                    test_support::WriteFileText(target, "secret\n");
                                    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
                                    ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
                                  }}),
    [](const auto& info) { return std::string(info.param.label); });

// A link planted under the temporary file's name (a stale temporary of ours, for all the
// write-back knows) is removed, never written through: the write succeeds and what the
// link names stays as it was.
TEST_F(RegistrySafety, ALinkPlantedAsTheTemporaryFileIsNotFollowed) {
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"v", u"1"));
  const std::string secret = root_.Path() + "/root-only";
  const std::string missing = root_.Path() + "/not-there";
  test_support::WriteFileText(secret, "secret\n");
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  for (const std::string& target : {secret, missing}) {
    ASSERT_EQ(symlink(target.c_str(), (GlobalFile() + ".tmp").c_str()), 0);
    EXPECT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"v", u"2"));
    EXPECT_FALSE(RegTest::Exists(GlobalFile() + ".tmp"));
    Common::String value;
    ASSERT_FALSE(RegTest::ReadString(RegTest::kGlobal, u"v", value));
    EXPECT_EQ(value, u"2");
  }
  EXPECT_EQ(test_support::ReadFileText(secret), "secret\n");
  struct stat st {};
  ASSERT_EQ(stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(RegTest::Exists(missing));
}

// Others who may write into the directory could plant or swap the names a write uses.
TEST_F(RegistrySafety, NothingIsWrittenIntoADirectoryOthersMayWriteTo) {
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"v", u"1"));
  const std::string before = test_support::ReadFileText(GlobalFile());
  for (const mode_t mode : {0775, 0757, 01777}) {
    ASSERT_EQ(chmod(root_.Machine().c_str(), mode), 0);
    EXPECT_EQ(RegTest::WriteString(RegTest::kGlobal, u"v", u"2").Code(), 0x40014u) << mode;
    EXPECT_EQ(RegTest::WriteString(RegTest::kGlobal + u"New", u"v", u"2").Code(), 0x40014u);
    Common::String value;
    ASSERT_FALSE(RegTest::ReadString(RegTest::kGlobal, u"v", value)) << "reading still works";
    EXPECT_EQ(value, u"1");
  }
  EXPECT_EQ(test_support::ReadFileText(GlobalFile()), before);
  EXPECT_FALSE(RegTest::Exists(root_.MachineFile("GlobalNew")));
  ASSERT_EQ(chmod(root_.Machine().c_str(), 0755), 0);
  EXPECT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"v", u"2"));
}

}  // namespace
