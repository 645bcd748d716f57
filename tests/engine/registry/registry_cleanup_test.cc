// The registry clean-up of an uninstallation over a private registry and install.xml texts
// of the test's: values no other product declares go, keys and names compare ignoring case,
// a value already gone is no failure, and the 0x620001 errors of loading and deleting.
#include "engine/registry/registry_cleanup.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/registry/reg_helpers.h"
#include "core/text/utf.h"
#include "engine/features/install_xml_testing.h"
#include "engine/registry/registry_cleanup_impl.h"
#include "support/scoped_registry.h"
#include "support/temp_dir.h"
#include "support/utf8_text.h"

namespace {

// Drives the registry clean-up from loading to deletion, against a registry root that belongs to
// the running test. A test first puts an install.xml text in force for a scope, makes product
// directories and stores values, since loading reads the text and deletion looks at the registry
// as it then is. Clean runs both steps in one go, while the usage test calls the loader itself so
// that two products can have different texts. The last test feeds the loader bad input and
// compares the error's code and text.
constexpr std::uint64_t kMachine = Common::HKEY_LOCAL_MACHINE;
constexpr std::uint64_t kUser = Common::HKEY_CURRENT_USER;

// The arguments go into the element unescaped, so they must hold no markup characters. The root is
// passed as its install.xml word, such as LOCAL_MACHINE, not as the handle constant.
std::string RegValue(const std::string& root, const std::string& key, const std::string& name) {
  return "<reg-value><root>" + root + "</root><key>" + key + "</key><name>" + name +
         "</name><value>1</value></reg-value>";
}

// An empty argument gives a well-formed text that declares nothing, so the missing directory row
// below can fail because of its directory alone.
std::string InstallXml(const std::string& values) {
  return "<msidb><product_short>KeepAndMend</product_short><feature_def name=\"A\">" + values +
         "</feature_def></msidb>";
}

// gtest builds a new fixture for each test, so stored values and product directories do not carry
// over from one test to the next.
class RegistryCleanup : public ::testing::Test {
 protected:
  void Put(std::uint64_t root, const char16_t* key, const char16_t* name) {
    // A Common::Error converts to true when the call failed, so ASSERT_FALSE means success. A
    // failed assertion returns from Put alone, and the test body goes on after it.
    ASSERT_FALSE(Common::RegistryWriteValue(root, key, name, Common::String(u"v")));
  }
  bool Exists(std::uint64_t root, const char16_t* key, const char16_t* name) {
    bool exists = false;
    EXPECT_FALSE(Common::RegistryValueExists(root, key, name, exists));
    return exists;
  }
  // The directory comes into being with the file written into it. A name that is asked of
  // dirs_.File directly, as "none" is below, therefore stays absent from the disk.
  std::string Dir(const std::string& name) {
    const std::string path = dirs_.File(name);
    test_support::WriteFileText(path + "/uninstall.xml", "");
    return path;
  }
  // Creates the cleanser over the own directory and the others, then deletes.
  Common::Error Clean(const std::string& own, const std::vector<std::string>& others) {
    std::vector<Common::String> wide;
    for (const std::string& dir : others) wide.push_back(WideFromUtf8(dir));
    std::unique_ptr<RegistryCleanser> cleanser;
    // A load error goes back to the caller before the cleanser is touched, because a failed
    // creation leaves it null.
    if (Common::Error error = CreateRegistryCleanser(WideFromUtf8(own), wide, cleanser))
      return error;
    EXPECT_NE(cleanser, nullptr);
    return cleanser->DeleteUnusedRegistryEntries();
  }

  test_support::ScopedRegistryRoot registry_;
  test_support::TempDir dirs_;
};

TEST_F(RegistryCleanup, NoOtherProductDeletesEveryDeclaredValueAndKeepsKeys) {
  // Two of the four values exist. The third lies under a key that was not created and the fourth
  // is absent from a key that was, and neither may turn the deletion into an error.
  ScopedInstallXml xml(
      InstallXml(RegValue("LOCAL_MACHINE", "SOFTWARE\\Tolvane\\T\\A", "Port") +
                 RegValue("CURRENT_USER", "SOFTWARE\\Tolvane\\T\\U", "U") +
                 RegValue("LOCAL_MACHINE", "SOFTWARE\\Tolvane\\T\\Gone", "Missing") +
                 RegValue("LOCAL_MACHINE", "SOFTWARE\\Tolvane\\T\\A", "Absent")));
  Put(kMachine, u"SOFTWARE\\Tolvane\\T\\A", u"Port");
  Put(kMachine, u"SOFTWARE\\Tolvane\\T\\A", u"Other");
  Put(kUser, u"SOFTWARE\\Tolvane\\T\\U", u"U");
  const std::string own = Dir("own");
  // The own directory among the installed ones is not another product.
  EXPECT_FALSE(Clean(own, {own}));
  EXPECT_FALSE(Exists(kMachine, u"SOFTWARE\\Tolvane\\T\\A", u"Port"));
  EXPECT_FALSE(Exists(kUser, u"SOFTWARE\\Tolvane\\T\\U", u"U"));
  // This value shares its key with the deleted Port but is not declared, so it shows that deletion
  // goes value by value and does not take the key.
  EXPECT_TRUE(Exists(kMachine, u"SOFTWARE\\Tolvane\\T\\A", u"Other"));
}

// Another product's declarations come from the same install.xml: while any other product is
// installed every value is counted as used, whatever the case of its key and name.
TEST_F(RegistryCleanup, ValuesAnotherProductDeclaresStay) {
  ScopedInstallXml xml(InstallXml(RegValue("LOCAL_MACHINE", "software\\tolvane\\x", "PORT")));
  Put(kMachine, u"SOFTWARE\\Tolvane\\X", u"Port");
  EXPECT_FALSE(Clean(Dir("own"), {Dir("other1"), Dir("other2")}));
  EXPECT_TRUE(Exists(kMachine, u"SOFTWARE\\Tolvane\\X", u"Port"));
}

// Another product's declarations, read from a text of their own, raise the usage of the own
// entries they name.
TEST_F(RegistryCleanup, UsageCountsIgnoreTheCaseOfKeysAndNamesButNotTheRoot) {
  const std::string own = Dir("own");
  const std::string other = Dir("other");
  RegistryCleanupList entries;
  {
    ScopedInstallXml xml(InstallXml(RegValue("LOCAL_MACHINE", "software\\tolvane\\x", "PORT") +
                                    RegValue("LOCAL_MACHINE", "SOFTWARE\\Tolvane\\Y", "Port") +
                                    RegValue("CURRENT_USER", "SOFTWARE\\Tolvane\\Z", "Z") +
                                    RegValue("LOCAL_MACHINE", "SOFTWARE\\Tolvane\\W", "Host")));
    // With false the declared values are appended as the product's own entries, with a usage of 0.
    // With true, as below, the loader adds no entries and raises the usage of those that match.
    ASSERT_FALSE(LoadInstallInfo(WideFromUtf8(own), false, entries));
  }
  {
    // Matched against the own entries in order: X agrees apart from case, Y has the other root, Z
    // agrees apart from case, and W meets V, which is another key.
    ScopedInstallXml xml(InstallXml(RegValue("LOCAL_MACHINE", "SOFTWARE\\Tolvane\\X", "Port") +
                                    RegValue("CURRENT_USER", "SOFTWARE\\Tolvane\\Y", "Port") +
                                    RegValue("CURRENT_USER", "software\\tolvane\\z", "z") +
                                    RegValue("LOCAL_MACHINE", "SOFTWARE\\Tolvane\\V", "Host")));
    ASSERT_FALSE(LoadInstallInfo(WideFromUtf8(other), true, entries));
    // The second load of the same product shows that usage is a count and not a flag: the matching
    // entries reach 2.
    ASSERT_FALSE(LoadInstallInfo(WideFromUtf8(other), true, entries));
  }
  std::vector<int> usage;
  for (const RegistryCleanupEntry& entry : entries) usage.push_back(entry.usage);
  // Four numbers for the four own entries, in the order they were declared. V matched nothing and
  // did not become a fifth entry.
  EXPECT_EQ(usage, (std::vector<int>{2, 0, 2, 0}));

  Put(kMachine, u"software\\tolvane\\x", u"PORT");
  Put(kMachine, u"SOFTWARE\\Tolvane\\Y", u"Port");
  Put(kUser, u"SOFTWARE\\Tolvane\\Z", u"Z");
  // Works on the counts gathered above without loading again. W has usage 0 and was not stored, so
  // it is also a deletion of something already gone.
  ASSERT_FALSE(MakeRegistryCleanser(std::move(entries))->DeleteUnusedRegistryEntries());
  EXPECT_TRUE(Exists(kMachine, u"software\\tolvane\\x", u"PORT"));
  EXPECT_FALSE(Exists(kMachine, u"SOFTWARE\\Tolvane\\Y", u"Port"));
  EXPECT_TRUE(Exists(kUser, u"SOFTWARE\\Tolvane\\Z", u"Z"));
}

TEST_F(RegistryCleanup, LoadFailuresAreRegistryCleanupErrors) {
  const std::string own = Dir("own");
  const std::string bad = "<feature_def name=\"A\"><reg-value>";
  // Every row must fail while the own product is loaded, as no other directories are passed. The
  // two rows with a wrongly spelled root show that roots are compared exactly, unlike keys and
  // names.
  struct Row {
    const char* name;
    // With nullopt there is no install.xml to open, which is a different error from a text that
    // does not parse.
    std::optional<std::string> xml;
    std::string dir;
    std::string message;
  } rows[] = {
      // Directories open by name; a missing one fails when it is listed.
      {"missing directory", InstallXml(""), dirs_.File("none"),
       "Registry cleanup internal error: Invalid directory - " + dirs_.File("none")},
      {"no install.xml", std::nullopt, own,
       "Registry cleanup internal error: Cannot open file install.xml in resources"},
      {"broken install.xml", std::string("<msidb><feature_def>"), own,
       "Registry cleanup internal error: Cannot parse XML file install.xml in resources"},
      {"root of another spelling", InstallXml(RegValue("HKEY_LOCAL_MACHINE", "K", "N")), own,
       "Registry cleanup internal error: Unexpected install-info format in directory " + own +
           "\n<reg-value>"},
      {"root in lower case", InstallXml(RegValue("local_machine", "K", "N")), own,
       "Registry cleanup internal error: Unexpected install-info format in directory " + own},
      {"no key", InstallXml("<reg-value><root>LOCAL_MACHINE</root><name>N</name></reg-value>"), own,
       "Registry cleanup internal error: Unexpected install-info format in directory"},
  };
  for (const Row& row : rows) {
    ScopedInstallXml xml(row.xml);
    std::unique_ptr<RegistryCleanser> cleanser;
    const Common::Error error = CreateRegistryCleanser(WideFromUtf8(row.dir), {}, cleanser);
    EXPECT_EQ(error.Code(), kRegistryCleanupError) << row.name;
    // Finding the text at position 0 makes this a prefix test, so a row may leave out the tail of
    // the message, such as the printed element.
    EXPECT_EQ(test_support::Utf8(error.Message()).rfind(row.message, 0), 0u)
        << row.name << ": " << test_support::Utf8(error.Message());
    EXPECT_EQ(cleanser, nullptr) << row.name;
  }
}

}  // namespace
