// Load options: reading images, writing them back, the setters and getters, the checks
// before writing and the text dump.
#include "kmod/uefi/load_options.h"

#include <gtest/gtest.h>

#include "kmod/uefi/uefi_errors.h"
#include "kmod/uefi/uefi_test_util.h"

namespace {

using UefiTest::Bytes;

// Joins the parts in order with nothing between them, so the callers must work out the list
// lengths they pass to Head.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Attributes 1, the list length, and the description "A".
Bytes Head(std::uint16_t list_length) {
  // The list length is stored low byte first and taken as given, so a case can state one that
  // disagrees with the bytes it appends. The device path list starts at offset 10.
  return {1,
          0,
          0,
          0,
          static_cast<std::uint8_t>(list_length),
          static_cast<std::uint8_t>(list_length >> 8),
          'A',
          0,
          0,
          0};
}

// A GPT record in which only the bytes set here are non-zero. Numbers are little-endian, so 00 08
// at offset 8 reads as 0x0800, or 2048.
Bytes HardDrive() {
  Bytes node(42, 0);
  node[0] = 4, node[1] = 1, node[2] = 42;
  node[4] = 3;                     // partition number
  node[8] = 0x00, node[9] = 0x08;  // start 2048
  node[16] = 0x10;                 // size 16
  node[24] = 0x11;                 // signature
  node[40] = 2, node[41] = 2;
  return node;
}

// The path "\a": 4 header bytes, two characters and a NUL, 10 bytes in all.
const Bytes kFile = {4, 4, 10, 0, '\\', 0, 'a', 0, 0, 0};
const Bytes kEnd = {0x7F, 0xFF, 4, 0};
// Ends one device path but not the list, so more nodes may follow it; kEnd closes the list.
const Bytes kEndInstance = {0x7F, 0x01, 4, 0};
// A node kind without a class of its own, with a two-byte body.
const Bytes kCommon = {0x01, 0x01, 6, 0, 9, 9};

// For a failing case only the code counts, and the remaining fields are filler.
struct FillCase {
  const char* name;
  Bytes image;
  std::uint32_t code;  // 0: success
  std::size_t nodes;
  Bytes tail;
  std::size_t optional;  // bytes left behind the cursor
  bool round_trip;       // Serialize gives the image back without the optional data
};

class LoadOptionsFillTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(LoadOptionsFillTest, Reads) {
  const FillCase& c = GetParam();
  Uefi::LoadOptionsImpl option;
  Uefi::DataCursor cursor(c.image.data(), c.image.size());
  const Common::Error e = option.Fill(cursor);
  EXPECT_EQ(e.Code(), c.code) << Common::ConvertToUtf8(e.GetText());
  // The message is checked for this code alone; the other failures are told apart by number.
  if (c.code == Uefi::kErrorBootPath) {
    EXPECT_EQ(e.Message(), u"Incorrect boot path.");
  }
  if (c.code != 0) return;
  EXPECT_EQ(option.GetNodes().size(), c.nodes);
  EXPECT_EQ(option.ListTail(), c.tail);
  // Fill stops after the list, so what is left under the cursor is the optional data.
  EXPECT_EQ(cursor.remaining, static_cast<std::int32_t>(c.optional));
  if (!c.round_trip) return;
  Bytes out;
  option.Serialize(out);
  // Serialize doesn't write the optional data, so those bytes are cut from the expected image.
  EXPECT_EQ(out, Bytes(c.image.begin(), c.image.end() - static_cast<std::ptrdiff_t>(c.optional)));
}

// hard_drive_file_end lists 42 + 10 + 4 = 56 bytes, and the 5 after them is optional data. In
// list_shorter_than_node the image holds the whole node, but the list ends at 40, so it fails as a
// bad boot path. tail_after_end has 7 - 4 = 3 tail bytes. tail_longer_than_image claims 10 - 4 = 6
// where only 2 exist: it still succeeds, with an empty tail and both bytes left unread, and so
// can't round-trip. two_instances counts 10 + 4 + 6 + 4 = 24 and reads on past the instance end.
INSTANTIATE_TEST_SUITE_P(
    Images, LoadOptionsFillTest,
    ::testing::Values(
        FillCase{"seven_bytes", {1, 0, 0, 0, 0, 0, 'A'}, Uefi::kErrorFormat, 0, {}, 0, false},
        FillCase{"description_without_nul",
                 {1, 0, 0, 0, 0, 0, 'A', 0},
                 Uefi::kErrorFormat,
                 0,
                 {},
                 0,
                 false},
        FillCase{"no_list", Cat({Head(0), {9, 9}}), 0, 0, {}, 2, true},
        FillCase{"hard_drive_file_end",
                 Cat({Head(56), HardDrive(), kFile, kEnd, {5}}),
                 0,
                 3,
                 {},
                 1,
                 true},
        FillCase{"list_shorter_than_node",
                 Cat({Head(40), HardDrive(), kEnd}),
                 Uefi::kErrorBootPath,
                 0,
                 {},
                 0,
                 false},
        FillCase{"tail_after_end", Cat({Head(7), kEnd, {1, 2, 3}, {8}}), 0, 1, {1, 2, 3}, 1, true},
        FillCase{"tail_longer_than_image", Cat({Head(10), kEnd, {1, 2}}), 0, 1, {}, 2, false},
        FillCase{"first_node_broken",
                 Cat({Head(10), {1, 1, 3, 0}}),
                 Uefi::kErrorFormat,
                 0,
                 {},
                 0,
                 false},
        FillCase{"broken_after_common_node",
                 Cat({Head(10), kCommon, {1, 1, 3, 0}}),
                 Uefi::kErrorFormat,
                 0,
                 {},
                 0,
                 false},
        FillCase{"two_instances",
                 Cat({Head(24), kFile, kEndInstance, kCommon, kEnd}),
                 0,
                 4,
                 {},
                 0,
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes type and sub-type from the first two header bytes, in list order, so a test can check
// which nodes exist and where they stand.
std::vector<std::pair<int, int>> Kinds(const Uefi::LoadOptionsImpl& option) {
  std::vector<std::pair<int, int>> kinds;
  for (const auto& node : option.GetNodes())
    kinds.emplace_back(node->GetHeader()[0], node->GetHeader()[1]);
  return kinds;
}

TEST(LoadOptionsTest, NewOptionWithDescriptionA) {
  Uefi::LoadOptionsImpl option;
  option.SetDescription(u"A");
  Bytes out;
  option.Serialize(out);
  // A description alone creates no nodes: the list length is 0 and not even an end node is
  // written.
  EXPECT_EQ(out, (Bytes{1, 0, 0, 0, 0, 0, 0x41, 0, 0, 0}));
}

TEST(LoadOptionsTest, TheFirstSettersDecideTheNodeOrder) {
  using Kind = std::vector<std::pair<int, int>>;
  Uefi::LoadOptionsImpl path_first;
  // The first setter that needs a node creates it in front of the end node. The path comes first
  // here, so the hard drive record is placed after it.
  path_first.SetPath(u"\\x");
  path_first.SetPartitionStart(5);
  EXPECT_EQ(Kinds(path_first), (Kind{{4, 4}, {4, 1}, {0x7F, 0xFF}}));
  Uefi::LoadOptionsImpl disk_first;
  disk_first.SetPartitionStart(5);
  disk_first.SetPath(u"\\x");
  // The second SetPath changes the existing file node instead of adding another.
  disk_first.SetPath(u"\\longer");
  EXPECT_EQ(Kinds(disk_first), (Kind{{4, 1}, {4, 4}, {0x7F, 0xFF}}));
  // Seven characters take 14 bytes; the header and the NUL add 6, giving 20.
  EXPECT_EQ(disk_first.FindNode(4, 4)->GetLength(), 2 * 7 + 6);
}

TEST(LoadOptionsTest, TheFirstPartitionSetterDecidesTheTableKind) {
  Uefi::LoadOptionsImpl gpt;
  gpt.SetPartitionStart(1);
  // The record was created as GPT by SetPartitionStart, and setting a signature afterwards doesn't
  // turn it into MBR, so the getter below refuses.
  gpt.SetNtSignature(0x12345678);
  std::uint32_t signature = 0;
  const Common::Error e = gpt.GetNtSignature(signature);
  EXPECT_EQ(e.Code(), Uefi::kErrorBootSignature);
  EXPECT_EQ(e.Message(), u"Incorrect boot signature.");

  Uefi::LoadOptionsImpl mbr;
  // In the reverse order the signature setter creates an MBR record, which SetPartitionNumber then
  // keeps; asking for a GUID fails.
  mbr.SetNtSignature(0x12345678);
  mbr.SetPartitionNumber(2);
  EXPECT_FALSE(mbr.GetNtSignature(signature).Failed());
  EXPECT_EQ(signature, 0x12345678u);
  Common::Guid guid;
  EXPECT_EQ(mbr.GetPartitionGUID(guid).Code(), Uefi::kErrorBootSignature);
}

TEST(LoadOptionsTest, GettersReadTheHardDriveRecord) {
  // 42 + 10 + 4 = 56 bytes of list.
  const Bytes image = Cat({Head(56), HardDrive(), kFile, kEnd});
  Uefi::LoadOptionsImpl option;
  Uefi::DataCursor cursor(image.data(), image.size());
  ASSERT_FALSE(option.Fill(cursor).Failed());
  Common::String path;
  std::uint32_t number = 0;
  std::uint64_t start = 0, size = 0;
  Common::Guid guid;
  int type = 0;
  EXPECT_FALSE(option.GetPath(path).Failed());
  EXPECT_EQ(path, u"\\a");
  EXPECT_FALSE(option.GetPartitionNumber(number).Failed());
  EXPECT_EQ(number, 3u);
  EXPECT_FALSE(option.GetPartitionStart(start).Failed());
  EXPECT_EQ(start, 2048u);
  EXPECT_FALSE(option.GetPartitionSize(size).Failed());
  EXPECT_EQ(size, 16u);
  EXPECT_FALSE(option.GetPartitionGUID(guid).Failed());
  // The first signature byte, 0x11, is the lowest byte of Data1, since GUID fields are stored
  // little-endian.
  EXPECT_EQ(guid.Data1, 0x11u);
  EXPECT_FALSE(option.GetDiskType(type).Failed());
  EXPECT_EQ(type, Uefi::kDiskTypeGpt);

  // With no node to read, each getter called here reports a bad boot path. A record of the wrong
  // kind gives the signature error instead.
  Uefi::LoadOptionsImpl empty;
  EXPECT_EQ(empty.GetPath(path).Code(), Uefi::kErrorBootPath);
  EXPECT_EQ(empty.GetPartitionStart(start).Code(), Uefi::kErrorBootPath);
  EXPECT_EQ(empty.GetPartitionGUID(guid).Code(), Uefi::kErrorBootPath);
  EXPECT_EQ(empty.GetDiskType(type).Message(), u"Incorrect boot path.");
}

TEST(LoadOptionsTest, DiskTypeFromSignatureType) {
  // Signature type 1 maps to 2 and type 2 to 8. The values 0 and 3 both map to 0x8000, and the
  // getter still succeeds for them.
  for (const auto& [signature_type, disk_type] :
       std::vector<std::pair<std::uint8_t, int>>{{1, 2}, {2, 8}, {0, 0x8000}, {3, 0x8000}}) {
    Bytes hd = HardDrive();
    // Only byte 41 changes while the table format in byte 40 stays 2, so the result must follow
    // the signature type.
    hd[41] = signature_type;
    const Bytes image = Cat({Head(46), hd, kEnd});
    Uefi::LoadOptionsImpl option;
    Uefi::DataCursor cursor(image.data(), image.size());
    ASSERT_FALSE(option.Fill(cursor).Failed());
    int type = 0;
    EXPECT_FALSE(option.GetDiskType(type).Failed());
    EXPECT_EQ(type, disk_type);
  }
}

// Success needs a description, and a path needs a usable disk signature beside it. Each failure
// has the same outer code, so the cases are told apart by the reason inside it.
TEST(LoadOptionsTest, VerifyChecksWhatWillBeWritten) {
  struct Case {
    const char* name;
    // The builders capture nothing, which lets the lambdas convert to plain function pointers.
    void (*build)(Uefi::LoadOptionsImpl&);
    std::uint32_t reason;  // 0: passes; else the 0x12F000D's reason code (~0u: none)
  } const cases[] = {
      {"description_only", [](Uefi::LoadOptionsImpl& o) { o.SetDescription(u"A"); }, 0},
      {"empty_description", [](Uefi::LoadOptionsImpl&) {}, ~0u},
      {"zero_guid_and_path",
       [](Uefi::LoadOptionsImpl& o) {
         o.SetDescription(u"A");
         // Creates a GPT record whose GUID is still zero; together with the path it fails on the
         // signature.
         o.SetPartitionStart(1);
         o.SetPath(u"\\x");
       },
       Uefi::kErrorBootSignature},
      {"guid_and_path",
       [](Uefi::LoadOptionsImpl& o) {
         o.SetDescription(u"A");
         Common::Guid guid;
         // One non-zero field is enough for the GUID to count as set.
         guid.Data1 = 1;
         o.SetPartitionGUID(guid);
         o.SetPath(u"\\x");
       },
       0},
      {"mbr_and_path",
       [](Uefi::LoadOptionsImpl& o) {
         o.SetDescription(u"A");
         // An MBR record passes with its 32-bit signature, and no GUID is needed.
         o.SetNtSignature(7);
         o.SetPath(u"\\x");
       },
       0},
      {"empty_path",
       [](Uefi::LoadOptionsImpl& o) {
         o.SetDescription(u"A");
         o.SetNtSignature(7);
         // An empty path that was set fails, whereas the cases that never call SetPath pass
         // without one.
         o.SetPath(u"");
       },
       ~0u},
      {"disk_without_path",
       [](Uefi::LoadOptionsImpl& o) {
         o.SetDescription(u"A");
         // The same zero GUID as in zero_guid_and_path, but without a path it is accepted.
         o.SetPartitionStart(1);
       },
       0},
  };
  for (const Case& c : cases) {
    Uefi::LoadOptionsImpl option;
    c.build(option);
    const Common::Error e = option.Verify();
    if (c.reason == 0) {
      EXPECT_FALSE(e.Failed()) << c.name;
      continue;
    }
    EXPECT_EQ(e.Code(), Uefi::kErrorFormat) << c.name;
    EXPECT_STREQ(e.Function(), "Verify") << c.name;
    // ~0u in the table means a failure without a reason, which reads as code 0; plain 0 was
    // already taken for success.
    EXPECT_EQ(e.Reason().Code(), c.reason == ~0u ? 0u : c.reason) << c.name;
  }
}

TEST(LoadOptionsTest, CopiesShareTheNodes) {
  auto original = std::make_shared<Uefi::LoadOptionsImpl>();
  original->SetPartitionStart(1);
  // The copy gets its own list holding the same node objects. A change inside a shared node is
  // seen from both sides, while a node added later belongs to one list.
  Uefi::LoadOptionsImpl copy(*original);
  copy.SetPartitionStart(99);       // changes the shared node
  copy.SetPath(u"\\only-in-copy");  // creates a node in the copy only
  std::uint64_t start = 0;
  original->GetPartitionStart(start);
  EXPECT_EQ(start, 99u);
  Common::String path;
  // The original still has its hard drive node, so this error shows that the path node never
  // reached it.
  EXPECT_EQ(original->GetPath(path).Code(), Uefi::kErrorBootPath);
}

TEST(LoadOptionsTest, HardDriveFromTemplate) {
  auto pattern = std::make_shared<Uefi::LoadOptionsImpl>();
  Uefi::LoadOptionsImpl target;
  target.SetPath(u"\\x");
  // The template has no hard drive record yet, so there is nothing to take over and the call
  // fails.
  EXPECT_EQ(target.FixHardDriveDevicePathFromTemplate(pattern).Code(), Uefi::kErrorBootPath);
  pattern->SetNtSignature(0xABCD);
  pattern->SetPartitionSize(77);
  ASSERT_FALSE(target.FixHardDriveDevicePathFromTemplate(pattern).Failed());
  // The target had no record of its own, so the new one goes after the file node and before the
  // end node.
  EXPECT_EQ(Kinds(target), (std::vector<std::pair<int, int>>{{4, 4}, {4, 1}, {0x7F, 0xFF}}));
  std::uint64_t size = 0;
  target.GetPartitionSize(size);
  EXPECT_EQ(size, 77u);
  // The record is a copy: the template's later changes stay its own.
  pattern->SetPartitionSize(5);
  target.GetPartitionSize(size);
  EXPECT_EQ(size, 77u);
  // This target already has a GPT record, and the template's MBR record takes its place. The table
  // kind changes with it, which the setters alone wouldn't do.
  Uefi::LoadOptionsImpl gpt;
  gpt.SetPartitionStart(3);
  ASSERT_FALSE(gpt.FixHardDriveDevicePathFromTemplate(pattern).Failed());
  std::uint32_t signature = 0;
  EXPECT_FALSE(gpt.GetNtSignature(signature).Failed());
  EXPECT_EQ(signature, 0xABCDu);
}

TEST(LoadOptionsTest, TextDump) {
  auto none = std::make_shared<Uefi::LoadOptionsImpl>();
  none->SetDescription(u"Plain");
  // The leading character shows that the dump appends to the text and doesn't replace it.
  Common::String text = u">";
  EXPECT_FALSE(Uefi::FormatLoadOptions(none, text).Failed());
  EXPECT_EQ(
      text,
      u">Description: Plain\r\nPath: Unknown\r\nGUID: Unknown\r\nPartition number: Unknown\r\n"
      u"Begin: Unknown\r\nPartition Size: Unknown\r\n\r\n----------------\r\n\r\n");

  auto mbr = std::make_shared<Uefi::LoadOptionsImpl>();
  mbr->SetDescription(u"Disk");
  mbr->SetNtSignature(1);
  // Bit 16 doesn't reach the dump: 0x10002 is printed as 2.
  mbr->SetPartitionNumber(0x10002);
  mbr->SetPartitionStart(2048);
  mbr->SetPath(u"\\EFI\\x.efi");
  text.clear();
  EXPECT_FALSE(mbr->Dump(text).Failed());
  // The size was never set but prints as 0, not Unknown, because the hard drive record exists. The
  // GUID is Unknown because that record is MBR.
  EXPECT_EQ(text,
            u"Description: Disk\r\nPath: \\EFI\\x.efi\r\nGUID: Unknown\r\nPartition number: 2\r\n"
            u"Begin: 2048\r\nPartition Size: 0\r\n\r\n----------------\r\n\r\n");

  auto gpt = std::make_shared<Uefi::LoadOptionsImpl>();
  Common::Guid guid;
  // Parsed from lower-case digits but printed in upper case, as the search below expects.
  ASSERT_TRUE(Common::Guid::Parse(guid, "01020304-0506-0708-090a-0b0c0d0e0f10"));
  gpt->SetPartitionGUID(guid);
  text.clear();
  Uefi::FormatLoadOptions(gpt, text);
  EXPECT_NE(text.find(u"GUID: 01020304-0506-0708-090A-0B0C0D0E0F10\r\n"), Common::String::npos);
}

TEST(LoadOptionsTest, AppendStringStopsAtTheFirstNul) {
  Bytes out;
  // The explicit length keeps the NUL and "cd" inside the string; without it the literal would
  // already end at "ab". The output then has two characters and a single terminator, 6 bytes.
  Uefi::AppendString(out, Common::String(u"ab\0cd", 5));
  EXPECT_EQ(out, (Bytes{'a', 0, 'b', 0, 0, 0}));
}

}  // namespace
