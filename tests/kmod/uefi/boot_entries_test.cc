// Lists of the Boot#### variables present, and Secure Boot detection.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "kmod/uefi/boot_order.h"
#include "kmod/uefi/uefi_errors.h"
#include "kmod/uefi/uefi_test_util.h"

namespace {

using namespace UefiTest;

// A small valid load option: four bytes of attributes, two bytes of list length (0), then B and
// its terminator as 16-bit characters, ten bytes in all.
const Bytes kBootOption = {1, 0, 0, 0, 0, 0, 'B', 0, 0, 0};

// The order of the list is not part of what is tested, so the numbers are sorted before they are
// compared.
std::vector<std::uint16_t> SortedNumbers(Uefi::BootEntriesEnumerator& list) {
  std::vector<std::uint16_t> numbers;
  for (auto it = list.Begin(); it != list.End(); ++it) numbers.push_back((*it)->GetNumber());
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// No interface is set up here: each test chooses efivarfs, sysfs or neither.
class BootEntriesTest : public Machine {};

TEST(BootEntryNumberTest, OnlyTheFourCharactersAfterBootCount) {
  // Up to four characters after Boot are read as hexadecimal, with blanks around the digits
  // allowed: " 12 " gives 0x12. In Boot12-8be4 the four are "12-8", which is no number, and
  // BootCurrent fails although its C is a hexadecimal digit.
  struct Case {
    const char16_t* name;
    bool parses;
    std::uint16_t number;
  } const cases[] = {
      {u"Boot000A-8be4df61-93ca-11d2-aa0d-00e098032b8c", true, 10},
      {u"Boot000a", true, 10},
      {u"BootFFFF", true, 0xFFFF},
      {u"Boot1", true, 1},
      {u"Boot 12 ", true, 0x12},
      {u"BootOrder", false, 0},
      {u"BootCurrent", false, 0},
      {u"Boot12-8be4df61-93ca-11d2-aa0d-00e098032b8c", false, 0},
      {u"Boot", false, 0},
      {u"boot0001", false, 0},
      {nullptr, false, 0},
  };
  for (const Case& c : cases) {
    std::uint16_t number = 0;
    EXPECT_EQ(Uefi::ParseBootEntryNumber(c.name, number), c.parses)
        << (c.name != nullptr ? Utf8(c.name) : "(null)");
    // The number is compared only after a successful parse; the zeros in the failing rows are just
    // fillers.
    if (c.parses) {
      EXPECT_EQ(number, c.number);
    }
  }
}

TEST_F(BootEntriesTest, EfivarfsListsTheBootFilesWhoseVariablesExist) {
  Efivarfs();
  PutEvfs("Boot0001", 7, kBootOption);
  PutEvfs("Boot000a", 7, kBootOption);
  PutEvfs("BootOrder", 7, {1, 0});
  // The name is too short: its four characters run into the GUID, so it must not be listed as
  // 0x12.
  WriteBytes(dir_.File("efivars/Boot12-") + kGlobalGuidText, {7, 0, 0, 0});
  std::filesystem::create_directories(EvfsFile("Boot0002"));  // not a regular file
  std::shared_ptr<Uefi::BootEntriesEnumerator> list;
  ASSERT_FALSE(Uefi::CreateBootEntriesEnumerator(list).Failed());
  ASSERT_NE(dynamic_cast<Uefi::BootEntriesEnumeratorLinuxEvfs*>(list.get()), nullptr);
  EXPECT_EQ(SortedNumbers(*list), (std::vector<std::uint16_t>{1, 10}));
  // Every variable present counts for a new number, and nothing is written.
  PutEvfs("Boot0000", 7, kBootOption);
  // 0, 1 and 10 are taken and the directory Boot0002 is no variable, so 2 is the lowest free
  // number. Boot0000 was added after the list was made and still counts.
  std::shared_ptr<Uefi::BootEntry> entry;
  ASSERT_FALSE(list->CreateNew(entry).Failed());
  EXPECT_EQ(entry->GetNumber(), 2);
  Common::String text;
  ASSERT_FALSE(list->Dump(text).Failed());
  // Only the length is compared, since the entries may come in another order. The unsaved entry 2
  // would make the text longer.
  EXPECT_EQ(text.size(), std::u16string(u"(0 1 10 )").size());
}

TEST_F(BootEntriesTest, SysfsListsTheBootDirectoriesWhoseVariablesExist) {
  Sysfs();
  // PutSysfs takes the data before the attributes, the reverse of PutEvfs.
  PutSysfs("Boot0001", kBootOption, 7);
  PutSysfs("Boot000a", kBootOption, 7);
  PutSysfs("BootOrder", {1, 0}, 7);
  std::filesystem::create_directories(dir_.File("vars/Boot12-") + kGlobalGuidText);
  PutUnreadableSysfs("Boot0002");                             // read fails: gone
  std::filesystem::create_directories(SysfsDir("Boot0003"));  // no raw_var: listed
  test_support::WriteFileText(SysfsDir("Boot0005"), "");      // not a directory
  std::shared_ptr<Uefi::BootEntriesEnumerator> list;
  ASSERT_FALSE(Uefi::CreateBootEntriesEnumerator(list).Failed());
  ASSERT_NE(dynamic_cast<Uefi::BootEntriesEnumeratorLinux*>(list.get()), nullptr);
  EXPECT_EQ(SortedNumbers(*list), (std::vector<std::uint16_t>{1, 3, 10}));
}

TEST_F(BootEntriesTest, WithoutAnyInterfaceNothingIsListed) {
  std::shared_ptr<Uefi::BootEntriesEnumerator> list;
  const Common::Error e = Uefi::CreateBootEntriesEnumerator(list);
  EXPECT_EQ(e.Code(), Uefi::kErrorNotImplemented);
  EXPECT_EQ(e.Message(), u"Not implemented.");
  // The creation fails and still hands out a list, so a caller can go on using it; its calls then
  // carry the first error as their reason.
  ASSERT_NE(list, nullptr);
  std::shared_ptr<Uefi::BootEntry> entry;
  const Common::Error none = list->CreateNew(entry);
  EXPECT_EQ(none.Code(), Uefi::kErrorNoFreeNumber);
  EXPECT_EQ(none.Reason().Code(), Uefi::kErrorNotImplemented);
  EXPECT_FALSE(Uefi::IsUefiSystem());
  EXPECT_FALSE(Uefi::IsSecureBootEnabled());
}

TEST_F(BootEntriesTest, SecureBootIsOnOnlyForTheSingleByteOne) {
  struct Case {
    const char* name;
    bool present;
    Bytes data;
    bool enabled;
  } const cases[] = {
      {"one", true, {1}, true},  {"zero", true, {0}, false}, {"two_bytes", true, {1, 0}, false},
      {"two", true, {2}, false}, {"empty", true, {}, false}, {"missing", false, {}, false},
  };
  for (const Case& c : cases) {
    // The answer is kept for the run, so without this reset the later rows would all get the true
    // of the first row.
    Uefi::Testing::ResetProcessState();
    Efivarfs();
    // Removes the variable of the row before, which the row "missing" would otherwise find.
    std::filesystem::remove(EvfsFile("SecureBoot"));
    if (c.present) PutEvfs("SecureBoot", 6, c.data);
    EXPECT_EQ(Uefi::IsSecureBootEnabled(), c.enabled) << c.name;
  }
}

TEST_F(BootEntriesTest, TheSecureBootAnswerHoldsForTheRun) {
  Sysfs();
  PutSysfs("SecureBoot", {1}, 6);
  EXPECT_TRUE(Uefi::IsSecureBootEnabled());
  // The variable changes on disk but the kept answer must not; only the reset below lets the new
  // value be read.
  PutSysfs("SecureBoot", {0}, 6);
  EXPECT_TRUE(Uefi::IsSecureBootEnabled());
  Uefi::Testing::ResetProcessState();
  EXPECT_FALSE(Uefi::IsSecureBootEnabled());
}

}  // namespace
