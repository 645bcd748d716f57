// Keys and values through the handles: lookups without regard to case (also under a
// Turkish locale), creation, deletion while other handles are open, iteration, and the
// mount points (what lies above them, how files are named).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/registry/registry.h"
#include "core/text/case.h"
#include "registry_test_util.h"
#include "support/assert_recorder.h"

namespace {

using Common::RegKey;
using Common::RegValue;
using KeyPtr = std::unique_ptr<RegKey>;
using ValuePtr = std::unique_ptr<RegValue>;

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // These calls return an error object that is true on failure, so ASSERT_FALSE means that the
    // call succeeded.
    ASSERT_FALSE(Common::OpenPredefinedKey(hklm_, Common::HKEY_LOCAL_MACHINE));
  }

  // A failure is recorded but does not end the test, since a function that returns a value can't
  // use ASSERT; the caller then gets the key as CreateSubkey left it.
  KeyPtr Create(const char16_t* path) {
    KeyPtr key;
    EXPECT_FALSE(hklm_->CreateSubkey(path, key));
    return key;
  }

  // Lists the direct children in iteration order. A null iterator, which a deleted key gives,
  // counts as no children. The iterator and each key it returns belong to the caller, hence the
  // smart pointers.
  static std::vector<std::string> KeyNames(RegKey& key) {
    std::vector<std::string> names;
    std::unique_ptr<RegKey::KeyIterator> it(key.GetKeyIterator());
    for (; it != nullptr && it->IsValid(); it->Next()) {
      KeyPtr child(it->Get());
      Common::String name;
      if (child != nullptr) child->GetName(name);
      names.push_back(RegTest::Utf8(name));
    }
    return names;
  }

  // Declared before hklm_ so that it is destroyed after it: closing the last handle can still
  // write files, and the directories must exist until then.
  RegTest::ScopedRegistryRoot root_;
  KeyPtr hklm_;
};

// Names differing only in case reach the same key; the name stays as first stored.
void ExpectCaseInsensitiveLookups(RegKey& hklm) {
  KeyPtr created;
  ASSERT_FALSE(hklm.CreateSubkey(u"SOFTWARE\\Tolvane\\Global\\Policies", created));
  ValuePtr value;
  ASSERT_FALSE(created->CreateValue(u"Interval", value));
  ASSERT_FALSE(value->SetValue(Common::String(u"60")));
  for (const char16_t* path :
       {u"software\\tolvane\\global\\policies", u"SOFTWARE\\TOLVANE\\GLOBAL\\POLICIES",
        u"Software\\TolVane\\gLoBaL\\PoLiCiEs"}) {
    KeyPtr key;
    ASSERT_FALSE(hklm.OpenSubkey(path, key)) << RegTest::Utf8(path);
    Common::String name;
    key->GetName(name);
    // The name comes from the creation of the key and not from the spelling used to open it.
    EXPECT_EQ(name, u"Policies");
    ValuePtr found;
    // "Interval" holds the letter i in both cases, the one whose case mapping changes under a
    // Turkish locale.
    EXPECT_FALSE(key->OpenValue(u"INTERVAL", found));
    EXPECT_FALSE(key->OpenValue(u"interval", found));
  }
}

TEST_F(Registry, NamesMatchInAnyCase) { ExpectCaseInsensitiveLookups(*hklm_); }

// Run by TurkishLocale below, in a child started with LANG=tr_TR.UTF-8.
TEST(TurkishLocaleChild, NamesMatchInAnyCase) {
  // In an ordinary run of all tests the locale is not Turkish and the check below would fail, so
  // the test is skipped unless its parent started it.
  if (std::getenv("MV_REGISTRY_TURKISH_CHILD") == nullptr) GTEST_SKIP() << "run by TurkishLocale";
  Common::String dotted = u"i";
  // Proves that the locale took effect: Turkish maps i to U+0130, other locales to a plain I.
  // Without this check the lookups could pass while testing nothing new.
  ASSERT_TRUE(ToUpperCase(dotted));
  ASSERT_EQ(dotted, u"\u0130") << "the default locale is not Turkish";
  RegTest::ScopedRegistryRoot root;
  KeyPtr hklm;
  ASSERT_FALSE(Common::OpenPredefinedKey(hklm, Common::HKEY_LOCAL_MACHINE));
  ExpectCaseInsensitiveLookups(*hklm);
}

// Needs a process of its own, because the default locale is taken from the environment and this
// process may have settled on one already.
TEST(TurkishLocale, NamesMatchInAnyCase) {
  // The LC_ variables are removed because they take precedence over LANG. The path uses this
  // process's number, since "self" would mean the program that resolves it and not the test. The
  // filter picks the child test alone, so the child doesn't start another.
  const std::string command =
      "env -u LC_ALL -u LC_MESSAGES -u LC_CTYPE LANG=tr_TR.UTF-8 "
      "MV_REGISTRY_TURKISH_CHILD=1 "
      "/proc/" +
      std::to_string(getpid()) + "/exe --gtest_filter=TurkishLocaleChild.* >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // The exit status has a meaning only after a normal exit, so this is checked first. A skipped
  // test also exits with 0, which is why the command must set the variable that the child looks
  // for.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "rerun: " << command;
}

TEST_F(Registry, ValueNamesAreOneComponent) {
  KeyPtr key = Create(u"SOFTWARE\\Tolvane\\Global");
  ValuePtr value;
  // A backslash does not split a value name as it does a key path. No such value exists yet, so
  // opening and deleting both give the code for a missing value.
  EXPECT_EQ(key->OpenValue(u"a\\b", value).Code(), 0xBE0082u);
  EXPECT_EQ(key->DeleteValue(u"a\\b").Code(), 0xBE0082u);
  // The same name is then accepted for a new value and stored whole.
  ASSERT_FALSE(key->CreateValue(u"a\\b", value));
  Common::String name;
  value->GetName(name);
  EXPECT_EQ(name, u"a\\b");
}

TEST_F(Registry, EmptyComponentsNameKeysWithEmptyNames) {
  // The path holds two backslashes in a row after a, so its parts are a, an empty name and b.
  KeyPtr key = Create(u"SOFTWARE\\Tolvane\\Global\\a\\\\b");
  KeyPtr a;
  ASSERT_FALSE(hklm_->OpenSubkey(u"SOFTWARE\\Tolvane\\Global\\a", a));
  // The empty name is a real child of a, and b lies below that child.
  EXPECT_EQ(KeyNames(*a), std::vector<std::string>{""});
  KeyPtr trailing;
  // A backslash at the end adds an empty last part, which leads to the child just listed.
  EXPECT_FALSE(hklm_->OpenSubkey(u"SOFTWARE\\Tolvane\\Global\\a\\", trailing));
}

TEST_F(Registry, CreateValueKeepsAnExistingValue) {
  KeyPtr key = Create(u"SOFTWARE\\Tolvane\\Global");
  ValuePtr value;
  ASSERT_FALSE(key->CreateValue(u"fresh", value));
  // Starts as a number so that the next check proves the read replaced it: a value that was
  // created but not set reads as an empty string.
  Common::RegValueData data = std::uint32_t{1};
  ASSERT_FALSE(value->GetValue(data));
  EXPECT_EQ(data, Common::RegValueData(Common::String()));
  ASSERT_FALSE(value->SetValue(std::uint32_t{7}));
  ValuePtr again;
  // Finds the existing value in spite of the other case and must not reset it, so the 7 stored
  // above is read back.
  ASSERT_FALSE(key->CreateValue(u"FRESH", again));
  ASSERT_FALSE(again->GetValue(data));
  EXPECT_EQ(data, Common::RegValueData(std::uint32_t{7}));
}

TEST_F(Registry, HandlesBelowADeletedKeyReportItDeleted) {
  KeyPtr key = Create(u"SOFTWARE\\Tolvane\\Global\\Doomed");
  ValuePtr value;
  ASSERT_FALSE(key->CreateValue(u"v", value));
  KeyPtr global;
  // The deletion goes through a separate handle to the parent, while key and value stay open on
  // the doomed node.
  ASSERT_FALSE(hklm_->OpenSubkey(u"SOFTWARE\\Tolvane\\Global", global));
  ASSERT_FALSE(global->DeleteSubkey(u"doomed"));

  Common::RegValueData data;
  // Reading and writing through the old value handle both fail with the same code, but its name
  // can still be read.
  EXPECT_EQ(value->GetValue(data).Code(), 0xBE0062u);
  EXPECT_EQ(value->SetValue(Common::String(u"x")).Code(), 0xBE0062u);
  Common::String name;
  EXPECT_FALSE(value->GetName(name));
  EXPECT_EQ(name, u"v");
  KeyPtr sub;
  EXPECT_EQ(key->CreateSubkey(u"x", sub).Code(), 0xBE0064u);
  // Creating below a deleted key has a code of its own, while opening gives the same one as a path
  // that doesn't exist.
  EXPECT_EQ(key->OpenSubkey(u"x", sub).Code(), 0xBE0081u);
  // A deleted key gives no iterator at all, unlike a live key without subkeys, whose iterator is
  // just not valid.
  EXPECT_EQ(key->GetKeyIterator(), nullptr);
  EXPECT_EQ(global->OpenSubkey(u"Doomed", sub).Code(), 0xBE0081u);

  // Made again while the old handle lives: the path now leads to the new key.
  KeyPtr again;
  ASSERT_FALSE(global->CreateSubkey(u"Doomed", again));
  ASSERT_FALSE(global->OpenSubkey(u"Doomed", sub));
  EXPECT_FALSE(sub->CreateValue(u"v", value));
  // The new key has the same path but is another node: the old handle stays dead and does not move
  // over to it.
  EXPECT_EQ(key->CreateSubkey(u"x", sub).Code(), 0xBE0064u);
}

TEST_F(Registry, ReopenedKeyIsTheNodeADeletionReaches) {
  // The returned handle is dropped at once, so the later open has to find the key in the tree and
  // not through a handle still in use.
  Create(u"SOFTWARE\\Tolvane\\Global\\K");
  KeyPtr reopened;
  ASSERT_FALSE(hklm_->OpenSubkey(u"SOFTWARE\\Tolvane\\Global\\K", reopened));
  KeyPtr global;
  ASSERT_FALSE(hklm_->OpenSubkey(u"SOFTWARE\\Tolvane\\Global", global));
  ASSERT_FALSE(global->DeleteSubkey(u"K"));
  KeyPtr sub;
  // The error shows that the reopened handle refers to the very node that the deletion marked, not
  // to a private copy.
  EXPECT_EQ(reopened->CreateSubkey(u"x", sub).Code(), 0xBE0064u);
}

TEST_F(Registry, IteratorsListOneSortEach) {
  KeyPtr key = Create(u"SOFTWARE\\Tolvane\\Global\\Mixed");
  ValuePtr value;
  ASSERT_FALSE(key->CreateValue(u"v1", value));
  KeyPtr sub;
  ASSERT_FALSE(key->CreateSubkey(u"k1", sub));
  // The subkey was made between the two values, so the value iterator has to step over it and
  // still keep the order v1, v2.
  ASSERT_FALSE(key->CreateValue(u"v2", value));

  std::vector<std::string> values;
  std::unique_ptr<RegKey::ValueIterator> it(key->GetValueIterator());
  for (; it->IsValid(); it->Next()) {
    ValuePtr v(it->Get());
    Common::String name;
    v->GetName(name);
    values.push_back(RegTest::Utf8(name));
  }
  EXPECT_EQ(values, (std::vector<std::string>{"v1", "v2"}));
  EXPECT_EQ(KeyNames(*key), std::vector<std::string>{"k1"});

  KeyPtr onlyValues = Create(u"SOFTWARE\\Tolvane\\Global\\OnlyValues");
  ASSERT_FALSE(onlyValues->CreateValue(u"v", value));
  std::unique_ptr<RegKey::KeyIterator> keys(onlyValues->GetKeyIterator());
  // The key holds a value but no subkey, so the iterator exists and is at its end from the start.
  EXPECT_FALSE(keys->IsValid());
}

// One attempt to store something and the code it must give; 0 stands for success.
struct MountCase {
  const char* label;
  const char16_t* path;
  bool value;  // create a value in the key instead of the key
  std::uint32_t code;
};

// Builds on the fixture above, so only the parameter interface is added; TestWithParam would bring
// in a second Test base.
class Mounts : public Registry, public ::testing::WithParamInterface<MountCase> {};

TEST_P(Mounts, NothingIsStoredAboveOrAtAMountPoint) {
  const MountCase& c = GetParam();
  KeyPtr key;
  if (c.value) {
    // The key above the mount can be opened although nothing may be stored in it, so the error
    // comes from creating the value.
    ASSERT_FALSE(hklm_->OpenSubkey(c.path, key));
    ValuePtr value;
    EXPECT_EQ(key->CreateValue(u"v", value).Code(), c.code);
  } else {
    EXPECT_EQ(hklm_->CreateSubkey(c.path, key).Code(), c.code);
  }
}

// Places outside a mount give 0xBE0060, names with a slash 0xBE0080. Paths split at backslashes
// only, so in DotDotIsJustAName each ".." is an ordinary key name and does not climb, while
// "../../escape" is a single name and is refused for its slashes.
INSTANTIATE_TEST_SUITE_P(
    Paths, Mounts,
    ::testing::Values(MountCase{"KeyBesideTheMount", u"Software\\Other", false, 0xBE0060},
                      MountCase{"KeyAboveTheMounts", u"Other", false, 0xBE0060},
                      MountCase{"ValueInTheMountDirectory", u"Software\\Tolvane", true, 0xBE0060},
                      MountCase{"KeyNameWithSlash", u"Software\\Tolvane\\a/b", false, 0xBE0080},
                      MountCase{"DotDotIsJustAName", u"Software\\Tolvane\\..\\..\\x", false, 0},
                      MountCase{"KeyNameClimbing", u"Software\\Tolvane\\../../escape", false,
                                0xBE0080}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Registry, KeyNamesNeverNameFilesOutsideTheMountDirectory) {
  KeyPtr key;
  EXPECT_EQ(hklm_->CreateSubkey(u"Software\\Tolvane\\../escape", key).Code(), 0xBE0080u);
  // Files are written when the handles close, so both must go before a look at the disk can prove
  // that nothing was stored.
  key.reset();
  hklm_.reset();
  // The two places where the file would land if ".." were followed when the file name is built.
  EXPECT_FALSE(RegTest::Exists(root_.Path() + "/escape.config"));
  EXPECT_FALSE(RegTest::Exists(root_.Machine() + "/../escape.config"));
}

// Only registry files are keys: leftovers of killed writers, damaged files kept aside, other
// files and the directories of other mounts are neither listed nor opened.
TEST_F(Registry, MountDirectoryListsOnlyItsRegistryFilesAsKeys) {
  Create(u"SOFTWARE\\Tolvane\\Global");
  hklm_.reset();  // writes Global.config
  // The text is cut off within a tag, so reading one of these as a registry would fail. The last
  // name has nothing before its extension and thus no key name.
  for (const char* leftover : {"/Global.config.tmp", "/Global.config.bad", "/Global.config.bad.1",
                               "/notes.txt", "/.config"}) {
    test_support::WriteFileText(root_.Machine() + leftover, "<registry");
  }
  // Set up before the root is opened again, so reports made while the directory is read are caught
  // as well.
  test_support::AssertRecorder asserts;
  ASSERT_FALSE(Common::OpenPredefinedKey(hklm_, Common::HKEY_LOCAL_MACHINE));
  KeyPtr policies;
  ASSERT_FALSE(hklm_->OpenSubkey(u"software\\policies\\tolvane", policies));  // makes Policies/
  KeyPtr machine;
  ASSERT_FALSE(hklm_->OpenSubkey(u"software\\tolvane", machine));
  // The Policies directory now lies beside Global.config but belongs to another mount, so it must
  // not appear here.
  EXPECT_EQ(KeyNames(*machine), (std::vector<std::string>{"Global"}));
  KeyPtr leftover;
  // An error is expected: a file that is not listed can't be opened by its name either.
  EXPECT_TRUE(machine->OpenSubkey(u"Global.config.bad", leftover));
  // All handles close before the last checks, so anything written on closing would show in the
  // reports or in the damaged file.
  machine.reset();
  policies.reset();
  hklm_.reset();
  // The message after << is evaluated only on failure, when the list has a first entry to show.
  EXPECT_TRUE(asserts.Reports().empty()) << asserts.Reports().front();
  EXPECT_EQ(test_support::ReadFileText(root_.Machine() + "/Global.config.bad"), "<registry");
}

TEST_F(Registry, RootsMapToTheirDirectories) {
  struct Row {
    std::uint64_t root;
    const char16_t* key;
    std::string file;
  };
  // The first key below a mount names the file: Global becomes Global.config. Policies has a mount
  // and a directory of its own within the machine directory. The current user's keys go to the
  // user directory, where the file name gets a prefix.
  const Row rows[] = {
      {Common::HKEY_LOCAL_MACHINE, u"Software\\Tolvane\\Global",
       root_.Machine() + "/Global.config"},
      {Common::HKEY_LOCAL_MACHINE, u"Software\\Policies\\Tolvane\\P",
       root_.Machine() + "/Policies/P.config"},
      {Common::HKEY_CLASSES_ROOT, u"C", root_.Machine() + "/ClassesRoot/C.config"},
      {Common::HKEY_USERS, u"U", root_.Machine() + "/Users/U.config"},
      {Common::HKEY_CURRENT_USER, u"Software", root_.User() + "/.hkcu_Software.config"},
  };
  for (const Row& row : rows) {
    // The call takes the root and the path directly and leaves no handle open, so the file can be
    // checked right after it.
    EXPECT_FALSE(Common::RegistryWriteValue(row.root, row.key, u"v", Common::String(u"x")));
    EXPECT_TRUE(RegTest::Exists(row.file)) << row.file;
  }
  KeyPtr key;
  // A root number outside the supported ones gives its own error code.
  EXPECT_EQ(Common::OpenPredefinedKey(key, 0x80000004).Code(), 0xBE0061u);
  ASSERT_FALSE(Common::OpenPredefinedKey(key, Common::HKEY_CURRENT_USER));
  Common::String name;
  key->GetName(name);
  // A root has no stored name; it reports the name of its constant.
  EXPECT_EQ(name, u"HKEY_CURRENT_USER");
}

}  // namespace
