// Registry entries: reading "reg-value" elements, writing them back, and applying them to a
// registry of the test's own.
#include "engine/registry/registry_entry.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "config/registry/reg_helpers.h"
#include "core/text/utf.h"
#include "files/xml/xml_writer.h"
#include "support/assert_recorder.h"
#include "support/scoped_registry.h"
#include "support/thrown.h"

namespace {

// Checks registry entries in both directions: built from an XML element and written back, and
// applied to a registry of the test's own. Element turns tag and text pairs into the XML, Entry
// adds the fixed root and key to it, and Stored reads back what Apply left under that key. The
// apply table stores an optional earlier value, applies one entry and compares the outcome by type
// and content. Bad roots and tags are raised as errors, whereas a missing key is a failed check
// that the recording fixture collects.
const Common::String kKey = u"SOFTWARE\\Tolvane\\Test";

struct Field {
  const char* tag;
  const char16_t* text;
};

// Repeated tags are kept as separate children in the order given, which the reading test needs to
// show which of two values wins.
std::unique_ptr<XmlTag> Element(std::initializer_list<Field> fields) {
  auto element = std::make_unique<XmlTag>("reg-value");
  for (const Field& field : fields) {
    auto* child = new XmlTag(field.tag);
    // A new tag already has its first text slot, the text before any child, so it can be assigned
    // without growing the list.
    child->Text[0] = field.text;
    element->InsertChild(element->Text.size(), child);
  }
  return element;
}

// The element is a temporary that is gone once the entry has been built, so the entry has to hold
// its own copies of the texts.
RegistryEntry Entry(const char16_t* name, const char16_t* value, const char16_t* type,
                    const char16_t* overwrite) {
  return RegistryEntry(*Element({{"root", u"LOCAL_MACHINE"},
                                 {"key", kKey.c_str()},
                                 {"name", name},
                                 {"value", value},
                                 {"type", type},
                                 {"overwrite", overwrite}}));
}

std::optional<Common::RegValueData> Stored(const Common::String& name) {
  Common::RegValueData data;
  // Any failed query gives nullopt, not just a missing value. The cases read it as "no such
  // value".
  if (Common::RegistryQueryValue(Common::HKEY_LOCAL_MACHINE, kKey, name, data)) return {};
  return data;
}

// The data fields hold either a string or a 32-bit number, so comparing them also compares the
// type: the string "42" would not equal the number 42.
struct ApplyCase {
  const char* label;
  std::optional<Common::RegValueData> before;
  // A name in brackets is a variable. [CommonAppDataFolder]Tolvane\Data ends up as
  // /var/lib/Tolvane/Data, with the backslash turned round, while C:\x has no variable and keeps
  // its backslash.
  const char16_t* value;
  // An empty type is handled like "string". With "number" the text is parsed, and text without
  // digits, such as abc, gives 0 instead of an error.
  const char16_t* type;
  // With "0" an existing value of either type stays, but an absent one is still written. An empty
  // text allows replacement just as "1" does.
  const char16_t* overwrite;
  std::optional<Common::RegValueData> after;  // nullopt: no such value
};

class RegistryEntryApply : public ::testing::TestWithParam<ApplyCase> {
 protected:
  // Runs once before the first case, because the table expands an install variable and the
  // variables have to be set up by then.
  static void SetUpTestSuite() { InitInstallVariables(); }
  test_support::ScopedRegistryRoot registry_;
};

TEST_P(RegistryEntryApply, WritesWhatTheRulesSay) {
  const ApplyCase& c = GetParam();
  if (c.before) {
    ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kKey, u"v", *c.before));
  }
  Entry(u"v", c.value, c.type, c.overwrite).Apply();
  EXPECT_EQ(Stored(u"v"), c.after);
}

using S = Common::String;
// An unknown variable has three outcomes that depend on what is stored. With nothing there, an
// empty string is created; "other" is left alone; and a stored text equal to the unexpanded
// [NoSuchFolder] is deleted. Types are not symmetric either: the number 42 may replace the string
// "7", but a string does not replace the number 5 even though overwriting is allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryEntryApply,
    ::testing::Values(
        ApplyCase{"Variable",
                  {},
                  u"[CommonAppDataFolder]Tolvane\\Data",
                  u"",
                  u"",
                  S(u"/var/lib/Tolvane/Data")},
        ApplyCase{"NoVariableKeepsBackslashes", {}, u"C:\\x", u"string", u"", S(u"C:\\x")},
        ApplyCase{"UnknownVariableCreatesEmpty", {}, u"[NoSuchFolder]", u"", u"", S(u"")},
        ApplyCase{"UnknownVariableLeavesOther", S(u"other"), u"[NoSuchFolder]", u"", u"",
                  S(u"other")},
        ApplyCase{
            "UnknownVariableDeletesItself", S(u"[NoSuchFolder]"), u"[NoSuchFolder]", u"", u"", {}},
        ApplyCase{"Number", {}, u"42", u"number", u"", std::uint32_t{42}},
        ApplyCase{"NumberNotDigits", {}, u"abc", u"number", u"", std::uint32_t{0}},
        ApplyCase{"NumberReplacesString", S(u"7"), u"42", u"number", u"1", std::uint32_t{42}},
        ApplyCase{"OverwriteZeroKeeps", S(u"old"), u"new", u"", u"0", S(u"old")},
        ApplyCase{"OverwriteZeroKeepsNumber", std::uint32_t{5}, u"42", u"number", u"0",
                  std::uint32_t{5}},
        ApplyCase{"OverwriteZeroWritesNew", {}, u"new", u"", u"0", S(u"new")},
        ApplyCase{"OverwriteEmptyReplaces", S(u"old"), u"new", u"", u"", S(u"new")},
        ApplyCase{"StringNeverOverNumber", std::uint32_t{5}, u"text", u"", u"", std::uint32_t{5}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RegistryEntryApplyKey, AnEmptyNameMakesOnlyTheKey) {
  test_support::ScopedRegistryRoot registry;
  Entry(u"", u"ignored", u"", u"").Apply();
  std::unique_ptr<Common::RegKey> key;
  // Opening succeeds only if Apply created the key, since the registry was empty before.
  ASSERT_FALSE(Common::OpenKeyPath(Common::HKEY_LOCAL_MACHINE, kKey, key));
  std::unique_ptr<Common::RegKey::ValueIterator> values(key->GetValueIterator());
  ASSERT_NE(values, nullptr);
  // An iterator that is invalid from the start means the key has no values: the text "ignored" was
  // not stored, not even under an empty name.
  EXPECT_FALSE(values->IsValid());
}

TEST(RegistryEntryApplyKey, AFailedWriteBackIsRaised) {
  test_support::ScopedRegistryRoot registry;
  // The machine directory is a file: nothing can be written below it.
  FILE* blocker = std::fopen(registry.Machine().c_str(), "w");
  ASSERT_NE(blocker, nullptr);
  std::fclose(blocker);
  // Apply returns nothing, so a failed write reaches the caller as a thrown Common::Error, unlike
  // the registry calls above, which return theirs.
  EXPECT_THROW(Entry(u"v", u"x", u"", u"").Apply(), Common::Error);
}

struct ParseFailure {
  const char* label;
  const char* tag;
  const char16_t* text;
  const char* message;
};

class RegistryEntryParse : public ::testing::TestWithParam<ParseFailure> {};

TEST_P(RegistryEntryParse, RefusesWithTheCodeAndTheText) {
  const ParseFailure& c = GetParam();
  // The leading key is valid, so the refusal comes from the second child, whose text or tag the
  // message repeats.
  const std::unique_ptr<XmlTag> element = Element({{"key", u"K"}, {c.tag, c.text}});
  const Common::Error e = test_support::Thrown([&] { RegistryEntry entry(*element); });
  EXPECT_EQ(e.Code(), kRegistryEntryParseError);
  std::string message;
  const Common::String wide = e.Message();
  Utf16ToUtf8(message, wide.c_str(), wide.size());
  EXPECT_EQ(message, c.message);
  // The error also carries the name of the function that raised it, and renaming that function or
  // moving the throw would show up here.
  EXPECT_STREQ(e.Function(), "RegistryEntry");
}

// The root must match in exact case. An empty root is refused as well, and its message then ends
// right after the colon and space.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryEntryParse,
    ::testing::Values(ParseFailure{"LowerCaseRoot", "root", u"local_machine",
                                   "Unknown root value: local_machine"},
                      ParseFailure{"EmptyRoot", "root", u"", "Unknown root value: "},
                      ParseFailure{"UnknownTag", "path", u"x", "Unknown tag name: path"}),
    [](const auto& info) { return std::string(info.param.label); });

class RegistryEntryRead : public test_support::CheckReportsTest {};

TEST_F(RegistryEntryRead, ReadsChildrenInAnyOrderAndWritesThemBack) {
  // The element has no name and no overwrite child, and value comes twice, the first time before
  // root and key.
  const RegistryEntry entry(*Element({{"type", u"number"},
                                      {"value", u"1"},
                                      {"root", u"CURRENT_USER"},
                                      {"key", u"Software\\A"},
                                      {"value", u"2"}}));
  EXPECT_EQ(entry.root, u"CURRENT_USER");
  EXPECT_EQ(entry.key, u"Software\\A");
  EXPECT_EQ(entry.value, u"2");  // the later child wins
  EXPECT_EQ(entry.type, u"number");
  // A child that is absent leaves its field empty; type is the exception, as the next test shows.
  EXPECT_EQ(entry.name, u"");
  EXPECT_EQ(entry.overwrite, u"");

  const std::unique_ptr<XmlTag> xml = entry.ToXml();
  ASSERT_EQ(xml->Children.size(), 6u);
  // Writing back uses this fixed order whatever the order read, and it writes empty fields too,
  // which makes six children out of the four distinct tags given.
  const char* order[] = {"root", "key", "name", "value", "overwrite", "type"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(xml->Children[i]->Name, order[i]);
  const RegistryEntry back(*xml);
  EXPECT_EQ(back.root, entry.root);
  EXPECT_EQ(back.key, entry.key);
  EXPECT_EQ(back.value, entry.value);
  EXPECT_EQ(back.type, entry.type);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(RegistryEntryRead, AMissingKeyIsReportedAndKept) {
  RegistryEntryList list;
  // The constructor does not throw here. The check fails and is recorded, and the entry is still
  // appended to the list.
  AddRegistryEntry(list, *Element({{"root", u"LOCAL_MACHINE"}}));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->type, u"string");
  ASSERT_EQ(Reports().size(), 1u);
  // The report is recognised by the text of the checked condition, so rewording that condition in
  // the constructor breaks this line.
  EXPECT_NE(Reports()[0].find("!root.empty() && !key.empty()"), std::string::npos);
  // The source is an entry of the list that is being extended. The list holds pointers, so growing
  // it does not move the entry while it is copied.
  AddRegistryEntryCopy(list, *list[0]);
  EXPECT_EQ(list.size(), 2u);
  ClearRegistryEntries(list);
  EXPECT_TRUE(list.empty());
}

TEST(RegistryEntryRoot, OnlyExactLocalMachineOpensTheMachineRoot) {
  test_support::ScopedRegistryRoot registry;
  RegistryEntry machine = Entry(u"m", u"1", u"", u"");
  RegistryEntry user = machine;
  // Setting the field directly skips the constructor's check of the root, so Apply has to choose
  // the registry root from whatever the field holds.
  user.root = u"CURRENT_USER";
  user.name = u"u";
  machine.Apply();
  user.Apply();
  bool exists = false;
  ASSERT_FALSE(Common::RegistryValueExists(Common::HKEY_LOCAL_MACHINE, kKey, u"m", exists));
  EXPECT_TRUE(exists);
  ASSERT_FALSE(Common::RegistryValueExists(Common::HKEY_CURRENT_USER, kKey, u"u", exists));
  EXPECT_TRUE(exists);
  // exists is still true from the query above, so the call itself has to set it to false for a
  // missing value.
  ASSERT_FALSE(Common::RegistryValueExists(Common::HKEY_LOCAL_MACHINE, kKey, u"u", exists));
  EXPECT_FALSE(exists);
}

}  // namespace
