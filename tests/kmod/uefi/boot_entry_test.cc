// Boot#### entries on an efivarfs fixture: finding the variable under either spelling,
// reading, writing back, copying, deleting and dumping.
#include "kmod/uefi/boot_entry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kmod/uefi/uefi_errors.h"
#include "kmod/uefi/uefi_test_util.h"

namespace {

using namespace UefiTest;

// A load option: attributes 1, `description` (ASCII), the list, then the optional data.
Bytes Option(const std::string& description, const Bytes& list, const Bytes& optional = {}) {
  // The list length is a 16-bit little-endian field whose high byte is fixed at 0, so this helper
  // suits lists of up to 255 bytes.
  Bytes image = {1, 0, 0, 0, static_cast<std::uint8_t>(list.size()), 0};
  // Each ASCII character becomes one UTF-16 unit by adding a zero high byte; the two zeros after
  // the loop end the string.
  for (char c : description) image.insert(image.end(), {static_cast<std::uint8_t>(c), 0});
  image.insert(image.end(), {0, 0});
  image.insert(image.end(), list.begin(), list.end());
  image.insert(image.end(), optional.begin(), optional.end());
  return image;
}

// Two device path nodes, of 8 and 4 bytes, the second of which ends the path. Tests that need an
// option with nodes use this list, because an entry keeps such an option after the first read but
// reads one with an empty list again.
const Bytes kPathList = {4, 4, 8, 0, 'x', 0, 0, 0, 0x7F, 0xFF, 4, 0};

// Each call makes a new entry object, so unsaved changes in one are not seen through another.
// Creation succeeds even when the variable is missing. The check is an EXPECT because a fatal
// gtest check cannot stand in a function that returns a value.
std::shared_ptr<Uefi::BootEntry> Entry(std::uint16_t number) {
  std::shared_ptr<Uefi::BootEntry> entry;
  EXPECT_FALSE(Uefi::CreateBootEntry(number, entry).Failed());
  return entry;
}

// An error converts to true, and the single byte 0xEE then stands for the failed read; it equals
// none of the images the tests expect.
Bytes Raw(Uefi::BootEntry& entry) {
  Bytes data;
  return entry.GetRawData(data) ? Bytes{0xEE} : data;
}

Common::String Description(const std::shared_ptr<Uefi::LoadOptions>& option) {
  Common::String text;
  option->GetDescription(text);
  return text;
}

class BootEntryTest : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    Efivarfs();
  }
};

// Number 10 is 000A in hexadecimal, and the letter is what makes two spellings possible. The
// variants are the other spelling beside the one in use, so a lone lower-case variable has none.
TEST_F(BootEntryTest, FindsTheUpperCaseNameFirstThenTheLowerCase) {
  PutEvfs("Boot000a", 7, Option("lower", kPathList));
  auto only_lower = Entry(10);
  EXPECT_TRUE(only_lower->Exists());
  EXPECT_EQ(Raw(*only_lower), Option("lower", kPathList));
  EXPECT_TRUE(only_lower->GetCaseVariants().empty());

  PutEvfs("Boot000A", 7, Option("upper", kPathList));
  // A new entry is made once both variables exist, so that the choice between the two names is
  // made afresh.
  auto both = Entry(10);
  EXPECT_EQ(Raw(*both), Option("upper", kPathList));
  const auto variants = both->GetCaseVariants();
  ASSERT_EQ(variants.size(), 1u);
  EXPECT_EQ(Raw(*variants.front()), Option("lower", kPathList));
  // The variant keeps the number 10 although it reads the other variable.
  EXPECT_EQ(variants.front()->GetNumber(), 10);
}

TEST_F(BootEntryTest, AMissingEntryIsNotFound) {
  auto entry = Entry(1);
  Bytes data;
  EXPECT_EQ(entry->GetOptionalData(data).Code(), Uefi::kErrorNotFound);
  EXPECT_EQ(entry->GetRawData(data).Code(), Uefi::kErrorNotFound);
  EXPECT_FALSE(entry->Exists());
  EXPECT_TRUE(entry->GetCaseVariants().empty());
  EXPECT_EQ(Entry(1)->Delete().Code(), Uefi::kErrorNotFound);
}

TEST_F(BootEntryTest, ANewEntryIsWrittenUnderTheUpperCaseName) {
  auto entry = Entry(10);
  std::shared_ptr<Uefi::LoadOptions> option;
  ASSERT_FALSE(entry->GetLoadOptions(option).Failed());
  EXPECT_EQ(static_cast<Uefi::LoadOptionsImpl&>(*option).Attributes(), 1u);
  // The option is shared with the entry, so this change reaches Commit without a call of
  // SetLoadOptions.
  option->SetDescription(u"A");
  ASSERT_FALSE(entry->Commit().Failed());
  // The first four bytes are the attributes of the variable, which efivarfs puts before the data.
  // The option follows: its own attributes 1, list length 0, then A and the terminator.
  EXPECT_EQ(ReadBytes(EvfsFile("Boot000A")), (Bytes{7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x41, 0, 0, 0}));
  EXPECT_FALSE(std::filesystem::exists(EvfsFile("Boot000a")));
}

TEST_F(BootEntryTest, BytesThatAreNoLoadOptionStillReadRaw) {
  // After the six header bytes just one byte is left, half a 16-bit character, so no description
  // can be read. The raw read does not parse and returns the bytes as they are.
  const Bytes seven = {1, 0, 0, 0, 0, 0, 'A'};
  PutEvfs("Boot0001", 7, seven);
  auto entry = Entry(1);
  std::shared_ptr<Uefi::LoadOptions> option;
  EXPECT_EQ(entry->GetLoadOptions(option).Code(), Uefi::kErrorFormat);
  EXPECT_EQ(option, nullptr);
  EXPECT_EQ(Raw(*entry), seven);
  EXPECT_TRUE(entry->Exists());
}

TEST_F(BootEntryTest, CommitRefusesAnEmptyDescriptionAndWritesNothing) {
  const Bytes stored = Option("", kPathList);
  PutEvfs("Boot0002", 7, stored);
  const Common::Error e = Entry(2)->Commit();
  EXPECT_EQ(e.Code(), Uefi::kErrorFormat);
  // The function names are part of the check: Commit wraps the error of Verify as its reason, so
  // renaming either one breaks this test.
  EXPECT_STREQ(e.Function(), "Commit");
  EXPECT_EQ(e.Reason().Code(), Uefi::kErrorFormat);
  EXPECT_STREQ(e.Reason().Function(), "Verify");
  EXPECT_EQ(ReadBytes(EvfsFile("Boot0002")), Cat(Bytes{7, 0, 0, 0}, stored));
  // A missing variable starts with an empty option, so it is refused for the same reason and no
  // file may appear.
  EXPECT_EQ(Entry(3)->Commit().Code(), Uefi::kErrorFormat);
  EXPECT_FALSE(std::filesystem::exists(EvfsFile("Boot0003")));
}

TEST_F(BootEntryTest, OptionalDataFollowsTheListBothWays) {
  // The optional data has no length field; it is what remains after the list, here DE AD after the
  // 12 bytes of kPathList.
  PutEvfs("Boot0004", 7, Option("Old", kPathList, {0xDE, 0xAD}));
  auto entry = Entry(4);
  Bytes optional;
  ASSERT_FALSE(entry->GetOptionalData(optional).Failed());
  EXPECT_EQ(optional, (Bytes{0xDE, 0xAD}));
  std::shared_ptr<Uefi::LoadOptions> first, second;
  ASSERT_FALSE(entry->GetLoadOptions(first).Failed());
  ASSERT_FALSE(entry->GetLoadOptions(second).Failed());
  EXPECT_EQ(first, second);  // read once: the option has nodes
  first->SetDescription(u"New");
  // The dump reads the variable afresh: the unsaved change does not show.
  Common::String text;
  ASSERT_FALSE(entry->Dump(text).Failed());
  EXPECT_NE(text.find(u"Description: Old\r\n"), Common::String::npos);
  // The commit has to join three sources: the description changed through the shared option, the
  // list as it was read and the new optional data. The dump in between must not have dropped the
  // unsaved description.
  ASSERT_FALSE(entry->SetOptionalData({0xBE, 0xEF}).Failed());
  ASSERT_FALSE(entry->Commit().Failed());
  EXPECT_EQ(ReadBytes(EvfsFile("Boot0004")),
            Cat(Bytes{7, 0, 0, 0}, Option("New", kPathList, {0xBE, 0xEF})));
}

TEST_F(BootEntryTest, AnOptionWithoutNodesIsReadAgainEachTime) {
  const Bytes stored = Option("Old", {});
  PutEvfs("Boot0005", 7, stored);
  auto entry = Entry(5);
  std::shared_ptr<Uefi::LoadOptions> first, second;
  ASSERT_FALSE(entry->GetLoadOptions(first).Failed());
  // This change is lost on purpose. The second GetLoadOptions reads the variable again and
  // replaces the option held by the entry, so Commit writes the stored bytes back.
  first->SetDescription(u"Lost");
  ASSERT_FALSE(entry->GetLoadOptions(second).Failed());
  EXPECT_NE(first, second);
  EXPECT_EQ(Description(second), u"Old");
  ASSERT_FALSE(entry->Commit().Failed());
  EXPECT_EQ(ReadBytes(EvfsFile("Boot0005")), Cat(Bytes{7, 0, 0, 0}, stored));
}

TEST_F(BootEntryTest, SetLoadOptionsOnAMissingVariable) {
  auto set = std::make_shared<Uefi::LoadOptionsImpl>();
  set->SetDescription(u"Set");
  // The option set here has no nodes, so GetLoadOptions does not return it but reads again, finds
  // no variable and gives an empty one.
  auto entry = Entry(6);
  ASSERT_FALSE(entry->SetLoadOptions(set).Failed());
  std::shared_ptr<Uefi::LoadOptions> got;
  ASSERT_FALSE(entry->GetLoadOptions(got).Failed());
  EXPECT_EQ(Description(got), u"");  // a missing variable gives a new empty option

  // With no read between setting and writing, the same option stays in place and is written.
  auto direct = Entry(7);
  ASSERT_FALSE(direct->SetLoadOptions(set).Failed());
  ASSERT_FALSE(direct->Commit().Failed());
  EXPECT_EQ(ReadBytes(EvfsFile("Boot0007")), Cat(Bytes{7, 0, 0, 0}, Option("Set", {})));
}

TEST_F(BootEntryTest, CloneDataCopiesIntoATargetWrittenByItsCommit) {
  // Neither variable exists yet, so there is nothing to copy and the failure is reported as a
  // clone error.
  EXPECT_EQ(Entry(8)->CloneData(Entry(9)).Code(), Uefi::kErrorClone);
  PutEvfs("Boot0008", 7, Option("Source", kPathList, {1}));
  // The copy lives only in this object until its Commit, so the target is kept in a variable;
  // another Entry(9) would know nothing of it.
  auto target = Entry(9);
  ASSERT_FALSE(Entry(8)->CloneData(target).Failed());
  EXPECT_FALSE(std::filesystem::exists(EvfsFile("Boot0009")));
  ASSERT_FALSE(target->Commit().Failed());
  EXPECT_EQ(ReadBytes(EvfsFile("Boot0009")),
            Cat(Bytes{7, 0, 0, 0}, Option("Source", kPathList, {1})));
}

TEST_F(BootEntryTest, DeleteRemovesTheVariable) {
  PutEvfs("Boot000B", 7, Option("x", kPathList));
  ASSERT_FALSE(Entry(11)->Delete().Failed());
  EXPECT_FALSE(std::filesystem::exists(EvfsFile("Boot000B")));
}

TEST_F(BootEntryTest, FormatBootEntryShowsTheOptionAndTheBytes) {
  // With an empty list there is no path or partition to show, hence the Unknown fields. The dump
  // holds the ten bytes of the option, 44 being D, without the attributes that efivarfs puts in
  // front.
  const Bytes stored = Option("D", {});
  PutEvfs("Boot0001", 7, stored);
  Common::String text;
  ASSERT_FALSE(Uefi::FormatBootEntry(Entry(1), text).Failed());
  EXPECT_EQ(text,
            u"---- 1 ----\r\nDescription: D\r\nPath: Unknown\r\nGUID: Unknown\r\n"
            u"Partition number: Unknown\r\nBegin: Unknown\r\nPartition Size: Unknown\r\n\r\n"
            u"----------------\r\n\r\nHex dump\r\n01 00 00 00 00 00 44 00 00 00 \r\n");
  text.clear();
  // A missing variable has an empty option, but no bytes to dump.
  EXPECT_EQ(Uefi::FormatBootEntry(Entry(2), text).Code(), Uefi::kErrorNotFound);
  // rfind from position 0 tests for a prefix. The option part is already in the text when the raw
  // read fails, so a caller gets partial text together with the error.
  EXPECT_EQ(text.rfind(u"---- 2 ----\r\nDescription: \r\n", 0), 0u);
  EXPECT_EQ(text.find(u"Hex dump"), Common::String::npos);
}

}  // namespace
