// Registry files: the exact file a write creates, the merge of two trees that changed one
// file, files that are only read, damaged files, the permissions of a replaced file and
// write-backs that cannot happen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <string>

#include "config/registry/file_accessor.h"
#include "config/registry/reg_file_item.h"
#include "config/registry/reg_merge.h"
#include "config/registry/registry.h"
#include "config/registry/write_status.h"
#include "files/iface/file_errors.h"
#include "files/posix/posix_dir.h"
#include "files/util/memory_file.h"
#include "files/xml/xml_writer.h"
#include "registry_test_util.h"
#include "support/full_disk.h"

namespace {

using Common::RegKey;
using Common::RegValue;
using KeyPtr = std::unique_ptr<RegKey>;
using ValuePtr = std::unique_ptr<RegValue>;
using RegTest::Utf8;

// Expected texts below are compared byte for byte, so the byte-order mark, the CRLF line ends and
// the space before "?>" are all part of the written form.
const std::string kBom = "\xEF\xBB\xBF";
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";

// "name=value" of every value of the key and, with "key/" in front, of its subkeys.
void Dump(RegKey& key, const std::string& prefix, std::map<std::string, std::string>& out) {
  // The iterators and what Get() returns are owned here. A null iterator is taken as "nothing to
  // list", just like one that starts out invalid.
  std::unique_ptr<RegKey::ValueIterator> values(key.GetValueIterator());
  for (; values != nullptr && values->IsValid(); values->Next()) {
    ValuePtr value(values->Get());
    Common::String name;
    value->GetName(name);
    Common::RegValueData data;
    value->GetValue(data);
    // A value of another type shows as "?", so it still turns up in a comparison. The map sorts by
    // name, so expected contents do not depend on the order of iteration.
    out[prefix + Utf8(name)] =
        data.index() == Common::kRegString ? Utf8(std::get<Common::String>(data)) : "?";
  }
  std::unique_ptr<RegKey::KeyIterator> keys(key.GetKeyIterator());
  for (; keys != nullptr && keys->IsValid(); keys->Next()) {
    KeyPtr sub(keys->Get());
    Common::String name;
    sub->GetName(name);
    // The prefix grows by one level per call: value v in subkey K of the dumped key is found with
    // prefix "K/" and ends up as "K/v".
    Dump(*sub, prefix + Utf8(name) + "/", out);
  }
}

// Opens the key by its path again rather than using a tree a test still holds, so changes not yet
// written back do not show. A key that cannot be opened gives an empty map, the same as a key
// without values; tests that care about the difference look at the file itself.
std::map<std::string, std::string> DumpGlobal() {
  std::map<std::string, std::string> out;
  KeyPtr global;
  if (Common::OpenKeyPath(Common::HKEY_LOCAL_MACHINE, RegTest::kGlobal, global)) return out;
  Dump(*global, "", out);
  return out;
}

// Tests here compare exact permission bits, which depend on the process umask. The fixture sets it
// to 022 for the length of a test and puts the old one back, since the umask is shared by the
// whole process.
class RegistryFile : public ::testing::Test {
 protected:
  void SetUp() override { umask_ = umask(022); }
  void TearDown() override { umask(umask_); }

  std::string GlobalFile() const { return root_.MachineFile("Global"); }

  RegTest::ScopedRegistryRoot root_;
  // The umask found by SetUp, kept for TearDown to restore.
  mode_t umask_ = 0;
};

TEST_F(RegistryFile, WriteCreatesTheFileByteForByte) {
  // An error converts to true, so ASSERT_FALSE on a registry call means it succeeded.
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"language", u"en"));
  EXPECT_EQ(test_support::ReadFileText(GlobalFile()),
            kBom + kDeclaration +
                "<registry name=\"Global\">\r\n"
                "\t<value name=\"language\" type=\"TString\">\"en\"</value>\r\n"
                "</registry>\r\n");
  Common::String language;
  ASSERT_FALSE(RegTest::ReadString(RegTest::kGlobal, u"language", language));
  EXPECT_EQ(language, u"en");
  struct stat st {};
  ASSERT_EQ(stat(GlobalFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // A successful write must not leave its temporary file beside the registry file.
  EXPECT_FALSE(RegTest::Exists(GlobalFile() + ".tmp"));
}

TEST_F(RegistryFile, WrittenDocumentsAreSortedValuesFirst) {
  // The writes come in an order that differs from the expected one on purpose: Zeta is written
  // before Alpha, and A after b.
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal + u"\\Zeta", u"z", u"1"));
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"b", u"2"));
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal + u"\\Alpha", u"a", u"3"));
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"B", u"4"));  // the same value as "b"
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"A", u"5"));
  // Writing "B" changed the value already there: the file has one entry, with the first spelling
  // "b" and the last text "4". A comes before b and Alpha before Zeta, and the key's own values
  // come before its subkeys.
  EXPECT_EQ(test_support::ReadFileText(GlobalFile()),
            kBom + kDeclaration +
                "<registry name=\"Global\">\r\n"
                "\t<value name=\"A\" type=\"TString\">\"5\"</value>\r\n"
                "\t<value name=\"b\" type=\"TString\">\"4\"</value>\r\n"
                "\t<key name=\"Alpha\">\r\n"
                "\t\t<value name=\"a\" type=\"TString\">\"3\"</value>\r\n"
                "\t</key>\r\n"
                "\t<key name=\"Zeta\">\r\n"
                "\t\t<value name=\"z\" type=\"TString\">\"1\"</value>\r\n"
                "\t</key>\r\n"
                "</registry>\r\n");
}

// Two trees over one file: `a` and `b` act on their own tree's Global key, then the trees
// are released in the given order; the file must hold `expected`.
struct MergeCase {
  const char* label;
  std::map<std::string, std::string> initial;  // "K/v" names a value of subkey K
  std::function<void(RegKey&)> a;
  std::function<void(RegKey&)> b;
  // Decides who is the later writer: with true, tree B writes first and tree A has to merge its
  // changes into B's file; with false it is the other way round.
  bool releaseBFirst;
  // In the form DumpGlobal gives, so "K/v" is again value v of subkey K.
  std::map<std::string, std::string> expected;
};

// Sets a value in a subkey, making both where they are missing; an existing subkey is simply
// opened, which the case with an initial "K/v" relies on. A failed ASSERT in a helper like this
// one leaves just the helper: the test goes on, but is marked as failed.
void Set(RegKey& key, const char16_t* path, const char16_t* name, const char16_t* text) {
  KeyPtr target;
  ASSERT_FALSE(key.CreateSubkey(path, target));
  ValuePtr value;
  ASSERT_FALSE(target->CreateValue(name, value));
  ASSERT_FALSE(value->SetValue(Common::String(text)));
}

// The same for a value of the key itself. The value handle is released on return, while the
// caller's key keeps the tree open, so the merge tests decide by releasing that key when the file
// is written.
void Set(RegKey& key, const char16_t* name, const char16_t* text) {
  ValuePtr value;
  ASSERT_FALSE(key.CreateValue(name, value));
  ASSERT_FALSE(value->SetValue(Common::String(text)));
}

// Loads a value into the tree without changing it. The merge has to tell such a value from one
// that was set, so the content read is of no interest here.
void Read(RegKey& key, const char16_t* name) {
  ValuePtr value;
  ASSERT_FALSE(key.OpenValue(name, value));
  Common::RegValueData data;
  ASSERT_FALSE(value->GetValue(data));
}

class Merge : public RegistryFile, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(Merge, KeepsWhatEachTreeChanged) {
  const MergeCase& c = GetParam();
  for (const auto& [name, text] : c.initial) {
    // Splits an initial name at its first slash: "K/v" gives the path of Global with "\K" added
    // and the value "v", while "w" has no slash and goes to Global itself.
    const std::size_t slash = name.find('/');
    const Common::String path =
        slash == std::string::npos ? RegTest::kGlobal
                                   : RegTest::kGlobal + u"\\" + WideFromUtf8(name.substr(0, slash));
    const std::string value = slash == std::string::npos ? name : name.substr(slash + 1);
    ASSERT_FALSE(RegTest::WriteString(path, WideFromUtf8(value), WideFromUtf8(text)));
  }
  // Two separate opens give two trees over one file. Both are open before either changes anything,
  // and both change before either is released, so neither can see the other's changes except
  // through the merge at write-back.
  KeyPtr treeA;
  KeyPtr treeB;
  ASSERT_FALSE(Common::CreateKeyPath(Common::HKEY_LOCAL_MACHINE, RegTest::kGlobal, treeA));
  ASSERT_FALSE(Common::CreateKeyPath(Common::HKEY_LOCAL_MACHINE, RegTest::kGlobal, treeB));
  c.a(*treeA);
  c.b(*treeB);
  // With releaseBFirst, B writes here, A merges into that, and the last reset finds a null pointer
  // and does nothing. Without it, A writes first and the last reset makes B the later writer.
  if (c.releaseBFirst) treeB.reset();
  treeA.reset();
  treeB.reset();
  EXPECT_EQ(DumpGlobal(), c.expected);
}

// Each case lists the initial contents, what A does, what B does, whether B is released first, and
// the result. In ValueBothChangedKeepsTheLaterWriter, B writes x as "b", then A, released last,
// replaces it with "a". In ValueOnlyTheFirstWriterChangedStays, A writes x as "a" first, and B,
// which still started from "old" but never touched x, must leave it alone and just add y.
INSTANTIATE_TEST_SUITE_P(
    Cases, Merge,
    ::testing::Values(MergeCase{"DifferentValuesBothStay",
                                {},
                                [](RegKey& k) { Set(k, u"a", u"1"); },
                                [](RegKey& k) { Set(k, u"b", u"2"); },
                                true,
                                {{"a", "1"}, {"b", "2"}}},
                      MergeCase{"DifferentValuesBothStayOtherOrder",
                                {},
                                [](RegKey& k) { Set(k, u"a", u"1"); },
                                [](RegKey& k) { Set(k, u"b", u"2"); },
                                false,
                                {{"a", "1"}, {"b", "2"}}},
                      // A value this tree only read takes the other writer's newer content.
                      MergeCase{"ReadValueTakesTheNewerContent",
                                {{"x", "old"}},
                                [](RegKey& k) {
                                  // A now holds "old" for x. B's "new" reaches the file before A
                                  // is released, so writing A's tree as it stands would bring the
                                  // old text back.
                                  Read(k, u"x");
                                  // Reading alone does not cause a write-back; this change gives A
                                  // something to write, and so makes the merge run.
                                  Set(k, u"y", u"1");
                                },
                                [](RegKey& k) { Set(k, u"x", u"new"); },
                                true,
                                {{"x", "new"}, {"y", "1"}}},
                      MergeCase{"ValueBothChangedKeepsTheLaterWriter",
                                {{"x", "old"}},
                                [](RegKey& k) { Set(k, u"x", u"a"); },
                                [](RegKey& k) { Set(k, u"x", u"b"); },
                                true,
                                {{"x", "a"}}},
                      MergeCase{"ValueOnlyTheFirstWriterChangedStays",
                                {{"x", "old"}},
                                [](RegKey& k) { Set(k, u"x", u"a"); },
                                [](RegKey& k) { Set(k, u"y", u"b"); },
                                false,
                                {{"x", "a"}, {"y", "b"}}},
                      MergeCase{"SameNewValueTakesThisTree",
                                {},
                                [](RegKey& k) { Set(k, u"c", u"a"); },
                                [](RegKey& k) { Set(k, u"c", u"b"); },
                                true,
                                {{"c", "a"}}},
                      MergeCase{"KeyTheOtherDeletedStaysDeleted",
                                {{"K/v", "1"}, {"w", "1"}},
                                [](RegKey& k) { Set(k, u"K", u"v", u"2"); },
                                [](RegKey& k) { ASSERT_FALSE(k.DeleteSubkey(u"K")); },
                                true,
                                {{"w", "1"}}},
                      MergeCase{"ValueThisTreeDeletedStaysDeleted",
                                {{"x", "1"}, {"y", "1"}},
                                [](RegKey& k) { ASSERT_FALSE(k.DeleteValue(u"x")); },
                                [](RegKey& k) { Set(k, u"y", u"2"); },
                                true,
                                {{"y", "2"}}},
                      MergeCase{"ValueTheOtherDeletedStaysDeleted",
                                {{"x", "1"}},
                                [](RegKey& k) {
                                  // A still holds x when B's deletion has reached the file. Its
                                  // copy was read, not set, so it must not bring the value back.
                                  Read(k, u"x");
                                  // As above, a change elsewhere is needed for A to write at all.
                                  Set(k, u"y", u"1");
                                },
                                [](RegKey& k) { ASSERT_FALSE(k.DeleteValue(u"x")); },
                                true,
                                {{"y", "1"}}},
                      MergeCase{"NewKeysOfBothTreesMerge",
                                {},
                                [](RegKey& k) { Set(k, u"K", u"a", u"1"); },
                                [](RegKey& k) { Set(k, u"K", u"b", u"2"); },
                                true,
                                {{"K/a", "1"}, {"K/b", "2"}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RegistryFile, ReadingNeverRewritesTheFile) {
  // Compact, without byte-order mark, root named differently and an element of another
  // name: a read must leave all of it as it is.
  ASSERT_EQ(mkdir(root_.Machine().c_str(), 0755), 0);
  // Each oddity here would disappear in a write-back, so even a rewrite that changes no value
  // would show in the text.
  const std::string text =
      "<registry name=\"Other\"><value name=\"v\" type=\"TString\">\"1\"</value>"
      "<item name=\"X\"/></registry>";
  test_support::WriteFileText(GlobalFile(), text);
  // The inode is compared as well as the text: a write-back replaces the file by a new one, which
  // would show even if the contents came out the same.
  struct stat before {};
  ASSERT_EQ(stat(GlobalFile().c_str(), &before), 0);

  Common::String value;
  ASSERT_FALSE(RegTest::ReadString(RegTest::kGlobal, u"v", value));
  EXPECT_EQ(value, u"1");
  std::unique_ptr<RegKey::KeyIterator> keys;
  ASSERT_FALSE(Common::RegistryEnumKeys(Common::HKEY_LOCAL_MACHINE, RegTest::kGlobal, keys));
  ASSERT_TRUE(keys->IsValid());  // the foreign element counts as a key while read
  // Releases what the enumeration holds before the file is checked, because a wrong write-back
  // would happen at release and not while the keys are being listed.
  keys.reset();

  struct stat after {};
  ASSERT_EQ(stat(GlobalFile().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(test_support::ReadFileText(GlobalFile()), text);

  // The next write-back names the root after the key and drops the foreign element.
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"w", u"2"));
  // The value v survives although this write never touched it, while the root is now named
  // "Global" instead of "Other" and the item element is gone.
  EXPECT_EQ(test_support::ReadFileText(GlobalFile()),
            kBom + kDeclaration +
                "<registry name=\"Global\">\r\n"
                "\t<value name=\"v\" type=\"TString\">\"1\"</value>\r\n"
                "\t<value name=\"w\" type=\"TString\">\"2\"</value>\r\n"
                "</registry>\r\n");
}

// The reader takes a value without a name for the key's unnamed value; a write-back keeps
// it as that instead of dropping it.
TEST_F(RegistryFile, AnUnnamedValueSurvivesAWriteBack) {
  ASSERT_EQ(mkdir(root_.Machine().c_str(), 0755), 0);
  // One unnamed value in the root and one in a subkey, since the write-back has to keep them at
  // both levels. The write that follows touches neither.
  test_support::WriteFileText(GlobalFile(),
                              "<registry name=\"Global\"><value type=\"TString\">\"d\"</value>"
                              "<key name=\"K\"><value type=\"TString\">\"k\"</value></key>"
                              "</registry>");
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"w", u"2"));
  EXPECT_EQ(test_support::ReadFileText(GlobalFile()),
            kBom + kDeclaration +
                "<registry name=\"Global\">\r\n"
                "\t<value name=\"\" type=\"TString\">\"d\"</value>\r\n"
                "\t<value name=\"w\" type=\"TString\">\"2\"</value>\r\n"
                "\t<key name=\"K\">\r\n"
                "\t\t<value name=\"\" type=\"TString\">\"k\"</value>\r\n"
                "\t</key>\r\n"
                "</registry>\r\n");
  Common::String value;
  ASSERT_FALSE(RegTest::ReadString(RegTest::kGlobal, u"", value));
  EXPECT_EQ(value, u"d");
  ASSERT_FALSE(RegTest::ReadString(RegTest::kGlobal + u"\\K", u"", value));
  EXPECT_EQ(value, u"k");
}

// Writes a document to memory, indented and with a byte-order mark, so that two trees can be
// compared as plain text, the order of their elements included. The string is built from pointer
// and size, as the buffer need not end in a null character.
std::string Saved(const XmlTag* root) {
  std::unique_ptr<Common::MemoryFile> out = Common::MemoryFile::Create();
  SaveXml(root, *out, kXmlIndent | kXmlByteOrderMark);
  return std::string(reinterpret_cast<const char*>(out->GetData()), out->Size());
}

// A write-back that finds the file as it was read writes this tree's document put into the
// written form in place; that form is exactly what the merge would have made of it.
TEST(RegistryNormalize, GivesWhatTheMergeGives) {
  // Collects what a written document does not keep or has to settle: foreign attributes and
  // elements, loose text, a value without a type, a key without a name, an unnamed value, and the
  // names b and K used twice in the same key.
  const std::string messy =
      "<registry name=\"Other\" extra=\"1\">text"
      "<value name=\"b\" type=\"TString\" junk=\"x\">\"2\"<inner/>tail</value>"
      "<key name=\"K\" z=\"1\">kt<value name=\"v\" type=\"TDWord\">5</value>"
      "<key name=\"K2\"><value>\"u\"</value></key><item name=\"i\"/></key>"
      "<value name=\"a\">\"1\"</value><value name=\"b\" type=\"TString\">\"3\"</value>"
      "<key>nameless</key><item name=\"X\"/><value type=\"TString\">\"unnamed\"</value>"
      "<key name=\"A\"/><key name=\"K\"><value name=\"w\" type=\"TString\">\"d\"</value></key>"
      "</registry>";
  Common::Registry::LoadedDocument doc =
      Common::Registry::ParseRegistryDocument(messy, u"/x/Global.config");
  ASSERT_TRUE(doc.root);
  auto merged = Common::Registry::NewRegistryDocument(u"Global");
  // The parsed document is the only one given to the merge; the other two are null. This has to
  // come before the normalizing, which changes that same document in place and would otherwise
  // hand the merge an input that is already tidy.
  Common::Registry::MergeRegistryDocuments(nullptr, doc.root.get(), nullptr, *merged);
  Common::Registry::NormalizeRegistryDocument(*doc.root, u"Global");
  EXPECT_EQ(Saved(doc.root.get()), Saved(merged.get()));
  // Equal results alone would also pass if both ways dropped the unnamed value, so its presence is
  // checked separately.
  EXPECT_NE(Saved(merged.get()).find("<value name=\"\" type=\"TString\">\"unnamed\"</value>"),
            std::string::npos)
      << Saved(merged.get());
}

TEST_F(RegistryFile, DamagedFileIsKeptAsideAndReported) {
  ASSERT_EQ(mkdir(root_.Machine().c_str(), 0755), 0);
  // Cut off in the middle of an attribute, as a write that stopped halfway would leave it.
  const std::string damaged = "<registry name=\"Global\"><value name=\"v\" type=\"TStr";
  test_support::WriteFileText(GlobalFile(), damaged);

  // Reading finds nothing and changes nothing.
  Common::String value;
  EXPECT_EQ(RegTest::ReadString(RegTest::kGlobal, u"v", value).Code(), 0xBE0082u);
  EXPECT_EQ(test_support::ReadFileText(GlobalFile()), damaged);

  // Writing keeps the damaged file beside the new one and says so.
  Common::Error e = RegTest::WriteString(RegTest::kGlobal, u"w", u"new");
  // This error does not mean that the value was lost: the new file is written, as the dump below
  // shows, and the error tells where the damaged one went.
  EXPECT_EQ(e.Code(), 0x4000Du);
  // Has to be an ASSERT, because the next line builds a string from this pointer and must not be
  // reached with null.
  ASSERT_NE(e.FindNarrow("path2"), nullptr);
  EXPECT_EQ(std::string(e.FindNarrow("path2")), GlobalFile() + ".bad");
  EXPECT_EQ(e.Reason().Code(), 0x4000Du);
  EXPECT_EQ(test_support::ReadFileText(GlobalFile() + ".bad"), damaged);
  // Nothing is recovered from the damaged text: its value v is gone and the new file holds w
  // alone.
  EXPECT_EQ(DumpGlobal(), (std::map<std::string, std::string>{{"w", "new"}}));

  // A second damaged file does not replace the first one kept.
  test_support::WriteFileText(GlobalFile(), "garbage");
  // The name ending in ".bad" is taken by now, so the second file is kept as ".bad.1" and the
  // first keeps its contents.
  EXPECT_EQ(RegTest::WriteString(RegTest::kGlobal, u"w", u"again").Code(), 0x4000Du);
  EXPECT_EQ(test_support::ReadFileText(GlobalFile() + ".bad"), damaged);
  EXPECT_EQ(test_support::ReadFileText(GlobalFile() + ".bad.1"), "garbage");
  // The write before left a sound file, so this one has nothing to keep aside and reports no
  // error.
  EXPECT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"w", u"fine"));
}

TEST_F(RegistryFile, FileDamagedAfterReadingKeepsWhatWasRead) {
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"a", u"1"));
  KeyPtr global;
  // The tree is opened while the file is still sound; the file is damaged only afterwards, behind
  // its back.
  ASSERT_FALSE(Common::OpenKeyPath(Common::HKEY_LOCAL_MACHINE, RegTest::kGlobal, global));
  test_support::WriteFileText(GlobalFile(), "<registry");
  Set(*global, u"b", u"2");
  // The write-back happens at this release and finds the damage. The value a can no longer come
  // from the file, so it must come from what the tree had read. A reset returns no error, so the
  // outcome is checked in the files.
  global.reset();
  EXPECT_EQ(test_support::ReadFileText(GlobalFile() + ".bad"), "<registry");
  EXPECT_EQ(DumpGlobal(), (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
}

TEST_F(RegistryFile, KeptAsideFileStaysAtItsPathUntilTheCommit) {
  ASSERT_EQ(mkdir(root_.Machine().c_str(), 0755), 0);
  test_support::WriteFileText(GlobalFile(), "<registry");
  struct stat damaged {};
  ASSERT_EQ(stat(GlobalFile().c_str(), &damaged), 0);
  std::unique_ptr<rio_dir> cwd(OpenCurrentDir());
  std::unique_ptr<rio_dir> dir(cwd->OpenDir(WideFromUtf8(root_.Machine()).c_str()));
  ASSERT_NE(dir, nullptr);
  // Drives the accessor by hand in the order lock, keep aside, create temporary file, commit, so
  // the state between the steps can be looked at. The accessor takes over the open directory.
  Common::Registry::CommonFileAccessor accessor(std::move(dir), u"Global.config");
  std::unique_ptr<rio_file> locked;
  // The lock is held until the end of the test, so it covers the commit as well.
  ASSERT_FALSE(accessor.LockExclusive(locked));
  Common::String keptAs;
  ASSERT_FALSE(accessor.KeepAside(keptAs));
  EXPECT_EQ(keptAs, u"Global.config.bad");

  // A writer arriving now still finds the locked file, not a free name to create.
  struct stat now {};
  // The same inode is still at the original path although the damaged contents can already be
  // found under the ".bad" name. Moving the file away would leave the path free for a moment, and
  // another writer could create a file there that the commit then replaces.
  ASSERT_EQ(stat(GlobalFile().c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, damaged.st_ino);
  EXPECT_EQ(test_support::ReadFileText(GlobalFile() + ".bad"), "<registry");

  std::unique_ptr<ro_file> temp;
  ASSERT_FALSE(accessor.CreateTempFile(temp));
  // Closes the temporary file before it is committed. Nothing was written to it, as the test looks
  // at which file is at the path, not at its contents.
  temp.reset();
  ASSERT_FALSE(accessor.CommitTempFile());
  ASSERT_EQ(stat(GlobalFile().c_str(), &now), 0);
  // A different inode shows that the commit put the new file at the path, and the damaged contents
  // stay under the kept name.
  EXPECT_NE(now.st_ino, damaged.st_ino);
  EXPECT_EQ(test_support::ReadFileText(GlobalFile() + ".bad"), "<registry");
}

// An accessor over no file whose exclusive lock throws what `onLock` throws.
class ThrowingAccessor final : public Common::Registry::FileAccessor {
 public:
  explicit ThrowingAccessor(std::function<void()> onLock) : onLock_(std::move(onLock)) {}
  // A default-made error means success, so the steps other than the locks raise no failure of
  // their own that could hide the one under test.
  Common::Error CreateIfMissing(const void*, std::uint64_t) override { return Common::Error(); }
  // Reports the file as not found, so there is nothing to load and the exclusive lock is where the
  // failure comes from.
  Common::Error LockShared(std::unique_ptr<ri_file>&) override {
    return MakeFileError(FileError::kNotFound, MV_ERROR_SITE("LockShared"));
  }
  Common::Error LockExclusive(std::unique_ptr<rio_file>&) override {
    onLock_();
    // Reached only if onLock returns normally; the file pointer then stays unset although success
    // is reported. Callbacks given here should therefore throw.
    return Common::Error();
  }
  Common::Error CreateTempFile(std::unique_ptr<ro_file>&) override { return Common::Error(); }
  Common::Error CommitTempFile() override { return Common::Error(); }
  void RemoveTempFile() override {}
  Common::Error KeepAside(Common::String&) override { return Common::Error(); }
  Common::String Path() override { return u"/nonexistent/Global.config"; }

 private:
  std::function<void()> onLock_;
};

TEST(RegistryFileWriteBack, AnExceptionIsReportedNotTakenForSuccess) {
  // Two kinds of exception: a standard one, which has to be turned into a file error code, and a
  // thrown error, whose own code has to come through unchanged.
  const std::pair<std::function<void()>, std::uint32_t> cases[] = {
      {[] { throw std::bad_alloc(); }, FileError::kNoMemory},
      {[] { throw MakeFileError(FileError::kLockFailed, MV_ERROR_SITE("Lock")); },
       FileError::kLockFailed},
  };
  for (const auto& [onLock, code] : cases) {
    // Shared with the item and held here too, so that the status can still be asked once the item
    // is gone.
    auto status = std::make_shared<Common::Registry::WriteBackStatus>(true);
    {
      // The inner block ends the item's life before the status is taken. No return value can carry
      // a failure out of a destructor, so the status object is where it must be found.
      Common::Registry::FileItem item(std::make_unique<ThrowingAccessor>(onLock), u"Global", status,
                                      true);
    }
    EXPECT_EQ(status->Take().Code(), code);
  }
}

TEST_F(RegistryFile, EmptyFileCountsAsMissing) {
  ASSERT_EQ(mkdir(root_.Machine().c_str(), 0755), 0);
  test_support::WriteFileText(GlobalFile(), "");
  EXPECT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"v", u"1"));
  // Unlike a damaged file, an empty one is neither kept aside nor reported: there is nothing in it
  // to lose.
  EXPECT_FALSE(RegTest::Exists(GlobalFile() + ".bad"));
  EXPECT_EQ(DumpGlobal(), (std::map<std::string, std::string>{{"v", "1"}}));
}

TEST_F(RegistryFile, ReplacementKeepsThePermissions) {
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"v", u"1"));
  // A mode other than the 0644 a new file gets here, so that a kept mode can be told from a fresh
  // one.
  ASSERT_EQ(chmod(GlobalFile().c_str(), 0600), 0);
  // A stale temporary file with wider permissions must neither stop the write nor pass its
  // contents or its 0666 on to the file that replaces Global.config.
  test_support::WriteFileText(GlobalFile() + ".tmp", "stale");
  ASSERT_EQ(chmod((GlobalFile() + ".tmp").c_str(), 0666), 0);
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"v", u"2"));
  struct stat st {};
  ASSERT_EQ(stat(GlobalFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(DumpGlobal(), (std::map<std::string, std::string>{{"v", "2"}}));
}

// Entries where the file should be: the write reports the failure and nothing is replaced.
struct BlockedCase {
  const char* label;
  const char* directory;  // made as a directory in the machine directory
  bool existing;          // Global.config written before
  // The code WriteString must report; it differs with the name that is blocked.
  std::uint32_t code;
};

class BlockedWrite : public RegistryFile, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(BlockedWrite, IsReportedAndReplacesNothing) {
  const BlockedCase& c = GetParam();
  if (c.existing) {
    ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"v", u"1"));
  }
  const std::string before = c.existing ? test_support::ReadFileText(GlobalFile()) : std::string();
  // The write above may have made the machine directory already, so EEXIST is fine. errno is
  // looked at only when mkdir has failed, and another failure ends the test.
  ASSERT_EQ(mkdir(root_.Machine().c_str(), 0755) == 0 || errno == EEXIST, true);
  ASSERT_EQ(mkdir((root_.Machine() + "/" + c.directory).c_str(), 0755), 0);
  EXPECT_EQ(RegTest::WriteString(RegTest::kGlobal, u"v", u"2").Code(), c.code);
  if (c.existing) {
    EXPECT_EQ(test_support::ReadFileText(GlobalFile()), before);
  }
  struct stat st {};
  // The obstacle must still be a directory afterwards: clearing away a stale temporary file must
  // not extend to a directory of that name.
  ASSERT_EQ(stat((root_.Machine() + "/" + c.directory).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// In the first case the directory takes the registry file's own name, so no file can exist before.
// In the second a good file exists and only the temporary name is blocked, so the old contents
// must survive the failed write.
INSTANTIATE_TEST_SUITE_P(
    Entries, BlockedWrite,
    ::testing::Values(BlockedCase{"FileIsADirectory", "Global.config", false, 0x40007},
                      BlockedCase{"TempFileIsADirectory", "Global.config.tmp", true, 0x4000A}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RegistryFile, DeletingAFileKeyRemovesTheFileAndReportsFailure) {
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"v", u"1"));
  {
    // Changes to a key that is then deleted in the same tree are not written.
    KeyPtr machine;
    ASSERT_FALSE(Common::OpenKeyPath(Common::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tolvane", machine));
    KeyPtr global;
    ASSERT_FALSE(machine->OpenSubkey(u"Global", global));
    // Left unwritten on purpose, so that the deletion meets a pending change in the same tree.
    Set(*global, u"w", u"2");
    // The name matches whatever its case, and the file is gone as soon as the call returns, not
    // just when the tree is released.
    ASSERT_FALSE(machine->DeleteSubkey(u"GLOBAL"));
    EXPECT_FALSE(RegTest::Exists(GlobalFile()));
  }
  // Both keys are released by now. Had the pending w been written back, the file would exist
  // again.
  EXPECT_FALSE(RegTest::Exists(GlobalFile()));
  // Deleting a key whose file is already gone counts as success.
  EXPECT_FALSE(Common::RegistryDeleteKey(Common::HKEY_LOCAL_MACHINE, RegTest::kGlobal));

  // A directory at the key's file path cannot be removed as a file, which makes the deletion fail;
  // the failure must be reported and the directory left in place.
  ASSERT_EQ(mkdir(root_.MachineFile("Stuck").c_str(), 0755), 0);
  EXPECT_EQ(
      Common::RegistryDeleteKey(Common::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tolvane\\Stuck").Code(),
      0x40008u);
  EXPECT_TRUE(RegTest::Exists(root_.MachineFile("Stuck")));
  // The key above the file keys is refused with a code of its own, different from that of a failed
  // file removal.
  EXPECT_EQ(Common::RegistryDeleteKey(Common::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tolvane").Code(),
            0xBE0060u);
}

// A full disk at the first write of a new key: no file at all is left, not an empty one,
// and the failure is reported.
TEST_F(RegistryFile, TheFirstWriteOnAFullDiskLeavesNoFile) {
  // Made beforehand, so that the full disk meets the creation of the file rather than of its
  // directory, and so that there is a directory to look into afterwards.
  ASSERT_EQ(mkdir(root_.Machine().c_str(), 0755), 0);
  // The result is passed out as a text, so a write that wrongly succeeds shows up as "written" in
  // the failure message.
  EXPECT_EQ(test_support::OnAFullDisk([] {
              return RegTest::WriteString(RegTest::kGlobal, u"language", u"fr") ? "failed"
                                                                                : "written";
            }),
            "failed");
  // Checks the whole directory and not just Global.config, so a leftover temporary file would fail
  // the test too.
  EXPECT_TRUE(std::filesystem::is_empty(root_.Machine()));
  // With space again the key is made as on any first write.
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"language", u"fr"));
  EXPECT_EQ(DumpGlobal(), (std::map<std::string, std::string>{{"language", "fr"}}));
}

TEST_F(RegistryFile, CreatedKeyWithoutValuesIsWritten) {
  KeyPtr key;
  ASSERT_FALSE(Common::CreateKeyPath(Common::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tolvane\\Empty", key));
  // Releasing the key writes the file. Creating a key counts as a change in itself, so the file
  // appears although no value was ever set.
  key.reset();
  EXPECT_EQ(test_support::ReadFileText(root_.MachineFile("Empty")),
            kBom + kDeclaration + "<registry name=\"Empty\">\r\n</registry>\r\n");
}

}  // namespace
