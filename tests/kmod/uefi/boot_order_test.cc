// The boot order, the boot-entry lists and Secure Boot detection on fixture machines.
#include "kmod/uefi/boot_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "kmod/uefi/boot_list_impl.h"
#include "kmod/uefi/uefi_errors.h"
#include "kmod/uefi/uefi_test_util.h"

namespace {

using namespace UefiTest;

// Packs each number low byte first, so 0x0102 becomes the bytes 02 01. An empty list gives no
// bytes, which stands for a variable that holds attributes alone.
Bytes Order(std::initializer_list<std::uint16_t> numbers) {
  Bytes data;
  for (std::uint16_t n : numbers)
    data.insert(data.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
  return data;
}

// Turns a range of shared entry pointers into plain numbers, so the tests compare values and order
// rather than object identity.
std::vector<std::uint16_t> Numbers(Uefi::BootEntryList::iterator begin,
                                   Uefi::BootEntryList::iterator end) {
  std::vector<std::uint16_t> numbers;
  for (auto it = begin; it != end; ++it) numbers.push_back((*it)->GetNumber());
  return numbers;
}

// The error is dropped because most tests have no matching boot variable on the fixture and use
// only the number that the entry carries.
std::shared_ptr<Uefi::BootEntry> Entry(std::uint16_t number) {
  std::shared_ptr<Uefi::BootEntry> entry;
  Uefi::CreateBootEntry(number, entry);
  return entry;
}

// Attributes 1, a device path list of length 0, and the description "B" with its NUL: 4 + 2 + 4
// bytes.
const Bytes kBootOption = {1, 0, 0, 0, 0, 0, 'B', 0, 0, 0};

class BootOrderTest : public Machine {
 protected:
  // The base class must go first: it writes a mount table without efivarfs, which would undo the
  // line that Efivarfs() adds.
  void SetUp() override {
    Machine::SetUp();
    Efivarfs();
  }
  // The order is expected to exist even when reading failed, because the error is handed out
  // separately and callers go on to use the object.
  std::shared_ptr<Uefi::BootOrder> Read(Common::Error* result = nullptr) {
    std::shared_ptr<Uefi::BootOrder> order;
    const Common::Error e = Uefi::CreateBootOrder(order);
    if (result != nullptr) *result = e;
    EXPECT_NE(order, nullptr);
    return order;
  }
};

TEST_F(BootOrderTest, DumpListsTheNumbersAndIgnoresAnOddByte) {
  // Seven bytes make the numbers 3, 1 and 10; the lone 0x0B has no second byte and is dropped.
  PutEvfs("BootOrder", 7, {3, 0, 1, 0, 0x0A, 0, 0x0B});
  Common::String text = u"order ";
  EXPECT_FALSE(Read()->Dump(text).Failed());
  EXPECT_EQ(text, u"order (3 1 10 )");
}

TEST_F(BootOrderTest, AMachineWithoutBootOrderIsUefiWithAnEmptyOrder) {
  EXPECT_TRUE(Uefi::IsUefiSystem());
  Common::String text;
  EXPECT_FALSE(Read()->Dump(text).Failed());
  EXPECT_EQ(text, u"()");
}

TEST_F(BootOrderTest, CreateNewTakesTheSmallestFreeNumberAndWritesNothing) {
  // {0, 1, 3} has its first gap at 2 and {1, 2} leaves 0 free. {0, 2, 1} gives 3, so the search
  // can't rely on the list being sorted.
  struct Case {
    Bytes order;
    std::uint16_t expected;
  } const cases[] = {{Order({0, 1, 3}), 2}, {Order({1, 2}), 0}, {{}, 0}, {Order({0, 2, 1}), 3}};
  for (const Case& c : cases) {
    PutEvfs("BootOrder", 7, c.order);
    std::shared_ptr<Uefi::BootEntry> entry;
    ASSERT_FALSE(Read()->CreateNew(entry).Failed());
    EXPECT_EQ(entry->GetNumber(), c.expected);
    EXPECT_EQ(ReadBytes(EvfsFile("BootOrder")), Cat(Bytes{7, 0, 0, 0}, c.order));
  }
}

TEST_F(BootOrderTest, InsertPutsTheEntryFirstAndDropsItsOtherPlaces) {
  PutEvfs("BootOrder", 7, Order({3, 1, 2}));
  auto order = Read();
  // Entry(1) is a new object, not the one in the list, so the old place has to be found by number.
  ASSERT_FALSE(order->Insert(order->Begin(), Entry(1)).Failed());
  EXPECT_EQ(Numbers(order->Begin(), order->End()), (std::vector<std::uint16_t>{1, 3, 2}));
  // The file has changed without a separate Commit call, and the attributes are still 7.
  EXPECT_EQ(ReadBytes(EvfsFile("BootOrder")), (Bytes{7, 0, 0, 0, 1, 0, 3, 0, 2, 0}));
  // The element itself, moved to the end.
  const auto first = *order->Begin();
  // Holding the shared pointer in first keeps the entry alive while its old place is dropped; 1 3
  // 2 becomes 3 2 1.
  ASSERT_FALSE(order->Insert(order->End(), first).Failed());
  EXPECT_EQ(Numbers(order->Begin(), order->End()), (std::vector<std::uint16_t>{3, 2, 1}));
}

TEST_F(BootOrderTest, RemoveDropsEveryPlaceAndTheLastRemovalDeletesBootOrder) {
  PutEvfs("BootOrder", 7, Order({5, 1, 5}));
  auto order = Read();
  // One call takes out both fives and leaves the single number 1.
  ASSERT_FALSE(order->Remove(Entry(5)).Failed());
  EXPECT_EQ(ReadBytes(EvfsFile("BootOrder")), (Bytes{7, 0, 0, 0, 1, 0}));
  ASSERT_FALSE(order->Remove(Entry(1)).Failed());
  // An empty order is stored as no file at all, not as a file with four attribute bytes and no
  // data.
  EXPECT_FALSE(std::filesystem::exists(EvfsFile("BootOrder")));
}

TEST_F(BootOrderTest, EraseAloneWritesNothing) {
  PutEvfs("BootOrder", 7, Order({4, 6}));
  {
    // The inner block drops this handle before the file is read, so a write made on release would
    // be noticed too.
    auto order = Read();
    ASSERT_FALSE(order->Erase(order->Begin()).Failed());
    EXPECT_EQ(Numbers(order->Begin(), order->End()), (std::vector<std::uint16_t>{6}));
  }
  EXPECT_EQ(ReadBytes(EvfsFile("BootOrder")), Cat(Bytes{7, 0, 0, 0}, Order({4, 6})));
}

TEST_F(BootOrderTest, AnOrderThatCouldNotBeReadNeverWrites) {
  // Three bytes can't hold the four attribute bytes, so this is a failed read, unlike an absent
  // file, which counts as an empty order.
  WriteBytes(EvfsFile("BootOrder"), {7, 0, 0});
  Common::Error read;
  auto order = Read(&read);
  EXPECT_EQ(read.Code(), Uefi::kErrorSize);
  EXPECT_FALSE(Uefi::IsUefiSystem());
  EXPECT_EQ(order->Insert(order->Begin(), Entry(1)).Code(), Uefi::kErrorSize);
  EXPECT_EQ(order->Remove(Entry(1)).Code(), Uefi::kErrorSize);
  // Commit is reached through the implementation class; like Insert and Remove, it returns the
  // error kept from the read.
  EXPECT_EQ(static_cast<Uefi::BootOrderImpl&>(*order).Commit().Code(), Uefi::kErrorSize);
  std::shared_ptr<Uefi::BootEntry> entry;
  const Common::Error e = order->CreateNew(entry);
  EXPECT_EQ(e.Code(), Uefi::kErrorNoFreeNumber);
  // CreateNew reports its own code outside and carries the read error as the reason.
  EXPECT_EQ(e.Reason().Code(), Uefi::kErrorSize);
  EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(ReadBytes(EvfsFile("BootOrder")), (Bytes{7, 0, 0}));
}

TEST(BootListTest, AListOfEveryNumberHasNoFreeNumber) {
  Uefi::BootEntryList all;
  // The counter is wider than 16 bits because a 16-bit one would wrap from 0xFFFF to 0 and never
  // end the loop.
  for (std::uint32_t n = 0; n <= 0xFFFF; ++n) all.push_back(Entry(static_cast<std::uint16_t>(n)));
  std::shared_ptr<Uefi::BootEntry> entry;
  const Common::Error e = Uefi::Detail::CreateNewEntry(Common::Error(), all, entry);
  EXPECT_EQ(e.Code(), Uefi::kErrorNoFreeNumber);
  EXPECT_EQ(entry, nullptr);
  // Dropping the front entry frees number 0, which the next call must then find.
  all.pop_front();
  EXPECT_FALSE(Uefi::Detail::CreateNewEntry(Common::Error(), all, entry).Failed());
  EXPECT_EQ(entry->GetNumber(), 0);
}

TEST_F(BootOrderTest, SysfsCreatesBootOrderThroughNewVar) {
  // Takes back the efivarfs that SetUp prepared, both directory and mount line, and resets the
  // library's process state before the sysfs tree is built.
  std::filesystem::remove_all(dir_.File("efivars"));
  WriteMounts("");
  Uefi::Testing::ResetProcessState();
  Sysfs();
  PutSysfs("Boot0004", kBootOption, 7);
  auto order = Read();
  ASSERT_FALSE(order->Insert(order->End(), Entry(4)).Failed());
  // No BootOrder record exists in the tree, so the write has to arrive at new_var as a whole
  // kernel record.
  const RecordFields written = ParseRecord(Captured("new_var"));
  EXPECT_EQ(written.name, u"BootOrder");
  EXPECT_EQ(written.attributes, 7u);
  EXPECT_EQ(written.data, Order({4}));
}

}  // namespace
