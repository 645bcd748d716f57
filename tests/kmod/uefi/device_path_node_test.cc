// Device path nodes read from bytes and written back.
#include "kmod/uefi/device_path_node.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kmod/uefi/uefi_errors.h"
#include "kmod/uefi/uefi_test_util.h"

namespace {

using UefiTest::Bytes;

// A node of `type`/`sub_type` and Length `length` whose body is `body` padded with 0xCC.
Bytes Node(std::uint8_t type, std::uint8_t sub_type, std::uint16_t length, Bytes body = {}) {
  // The buffer is never shorter than the header plus the body, even when the stated Length is.
  // Node(4, 1, 41) with a 38-byte body is 42 bytes long but claims 41, and a Length of 2 still
  // comes with a full four-byte header.
  Bytes node(std::max<std::size_t>(length, 4 + body.size()), 0xCC);
  node[0] = type;
  node[1] = sub_type;
  UefiTest::PutLe(node, 2, length, 2);
  std::copy(body.begin(), body.end(), node.begin() + 4);
  return node;
}

// The bytes run from 1 to 38, all different and none zero, so a lost, moved or cleared byte shows
// up. With the four header bytes they fill a 42-byte node.
Bytes HardDriveBody() {
  Bytes body(38);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i + 1);
  return body;
}

// When reads is false, the test returns before it looks at written and consumed, so those cases
// leave them empty.
struct NodeCase {
  const char* name;
  Bytes image;           // the node, possibly followed by more bytes
  bool reads;            // false: 0x12F000D, cursor unchanged
  Bytes written;         // what Serialize gives back
  std::size_t consumed;  // how far the cursor moves
};

class DevicePathNodeTest : public ::testing::TestWithParam<NodeCase> {};

TEST_P(DevicePathNodeTest, ReadsAndWritesBack) {
  const NodeCase& c = GetParam();
  Uefi::DataCursor cursor(c.image.data(), c.image.size());
  std::shared_ptr<Uefi::EfiDevicePathNode> node;
  const Common::Error e = Uefi::GetEfiDevicePathNode(node, cursor);
  if (!c.reads) {
    EXPECT_EQ(e.Code(), Uefi::kErrorFormat);
    EXPECT_EQ(node, nullptr);
    // A failed read must leave both cursor fields alone, so the caller still stands at the start
    // of the bad node.
    EXPECT_EQ(cursor.position, c.image.data());
    EXPECT_EQ(cursor.remaining, static_cast<std::int32_t>(c.image.size()));
    return;
  }
  ASSERT_FALSE(e.Failed()) << Common::ConvertToUtf8(e.GetText());
  EXPECT_EQ(cursor.position - c.image.data(), static_cast<std::ptrdiff_t>(c.consumed));
  EXPECT_EQ(cursor.remaining, static_cast<std::int32_t>(c.image.size() - c.consumed));
  // The node keeps the Length it was read with, even when it holds less: a hard drive node of 46
  // still reports 46.
  EXPECT_EQ(node->GetLength(), c.consumed);
  // The marker byte would be lost if Serialize replaced the buffer; the comparison below skips it.
  Bytes out = {0xAA};  // Serialize appends
  node->Serialize(out);
  EXPECT_EQ(Bytes(out.begin() + 1, out.end()), c.written);
}

// Cuts the image below its stated Length: a node of 8 cut to 6 bytes claims two bytes that aren't
// there.
Bytes Truncated(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Builds the expected output for a node that keeps its size but writes zeros for the part it
// doesn't hold.
Bytes WithZerosFrom(Bytes bytes, std::size_t from) {
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), 0);
  return bytes;
}

// A hard drive node needs 42 bytes, so 41 fails. A file node needs 6, the header plus a NUL, and
// that NUL must lie inside the node. Whatever follows it is written back as zeros, the odd ninth
// byte included. Nodes of other kinds come back byte for byte, but even they need a Length of at
// least 4, the size of the header.
std::vector<NodeCase> Cases() {
  const Bytes hd42 = Node(4, 1, 42, HardDriveBody());
  const Bytes hd46 = Node(4, 1, 46, HardDriveBody());
  // The extra 0x7F belongs to whatever comes next, so the cursor must stop after 46 bytes and
  // leave one.
  Bytes hd46_then_next = hd46;
  hd46_then_next.push_back(0x7F);
  return {
      {"three_bytes_left", {4, 1, 42}, false, {}, 0},
      {"length_past_the_end", Truncated(Node(0x7F, 0xFF, 8), 6), false, {}, 0},
      {"hard_drive_41", Node(4, 1, 41, HardDriveBody()), false, {}, 0},
      {"hard_drive_42", hd42, true, hd42, 42},
      {"hard_drive_46_keeps_42", hd46_then_next, true, WithZerosFrom(hd46, 42), 46},
      {"file_6_empty_path", Node(4, 4, 6, {0, 0}), true, Node(4, 4, 6, {0, 0}), 6},
      {"file_6_without_nul", Node(4, 4, 6, {'A', 0}), false, {}, 0},
      {"file_5", Node(4, 4, 5, {0}), false, {}, 0},
      {"file_12_drops_after_nul",
       Node(4, 4, 12, {'A', 0, 0, 0, 'B', 0, 0, 0}),
       true,
       {4, 4, 12, 0, 'A', 0, 0, 0, 0, 0, 0, 0},
       12},
      {"file_9_odd_byte",
       Node(4, 4, 9, {'A', 0, 0, 0, 0x55}),
       true,
       {4, 4, 9, 0, 'A', 0, 0, 0, 0},
       9},
      {"end_of_instance", Node(0x7F, 0x01, 4), true, Node(0x7F, 0x01, 4), 4},
      {"end_of_path_zeroes_its_body",
       Node(0x7F, 0xFF, 6, {1, 2}),
       true,
       {0x7F, 0xFF, 6, 0, 0, 0},
       6},
      {"end_length_2", Node(0x7F, 0xFF, 2), false, {}, 0},
      {"hardware_node_verbatim", Node(0x01, 0x01, 6, {9, 8}), true, Node(0x01, 0x01, 6, {9, 8}), 6},
      {"media_subtype_3_verbatim", Node(4, 3, 8, {1, 2, 3, 4}), true, Node(4, 3, 8, {1, 2, 3, 4}),
       8},
      {"common_length_3", Node(0x01, 0x01, 3), false, {}, 0},
  };
}

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Nodes, DevicePathNodeTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DevicePathNodeTest, NewNodesStartWithTheirDefaults) {
  Bytes out;
  // The flag picks the table kind: false gives a GPT record with a GUID signature, true an MBR
  // record with a 32-bit one.
  Uefi::HardDrivePathNode::MakeDefault(false)->Serialize(out);
  Bytes gpt(42, 0);
  // Bytes 40 and 41 are the table format and the signature type; partition number, start, size and
  // signature begin as zero.
  gpt[0] = 4, gpt[1] = 1, gpt[2] = 42, gpt[40] = 2, gpt[41] = 2;
  EXPECT_EQ(out, gpt);
  out.clear();
  Uefi::HardDrivePathNode::MakeDefault(true)->Serialize(out);
  gpt[40] = 1, gpt[41] = 1;
  EXPECT_EQ(out, gpt);

  Uefi::FileDevicePathNode file;
  // Serialize appends, so without this the hard drive bytes would still be in front.
  out.clear();
  file.Serialize(out);
  // An empty path still writes its NUL: 4 + 2 = 6.
  EXPECT_EQ(out, (Bytes{4, 4, 6, 0, 0, 0}));
  file.SetPath(u"\\a");
  out.clear();
  file.Serialize(out);
  // SetPath also updates the Length: 4 header bytes, two characters and a NUL make 10.
  EXPECT_EQ(out, (Bytes{4, 4, 10, 0, '\\', 0, 'a', 0, 0, 0}));

  out.clear();
  Uefi::EndDevicePathNode().Serialize(out);
  // A new end node closes the whole path (0xFF), not just one instance (0x01).
  EXPECT_EQ(out, (Bytes{0x7F, 0xFF, 4, 0}));
}

// Both end sub-types share one class. Media type 4 has its own classes for sub-types 1 and 4 only
// as far as these tests go, and sub-type 3 falls back to the common node.
TEST(DevicePathNodeTest, KindsFollowTypeAndSubType) {
  struct Case {
    Bytes image;
    bool end;
    bool common;
  } const cases[] = {{Node(0x7F, 0x01, 4), true, false},
                     {Node(0x7F, 0xFF, 4), true, false},
                     {Node(0x01, 0x01, 4), false, true},
                     {Node(0x04, 0x03, 4), false, true}};
  for (const Case& c : cases) {
    Uefi::DataCursor cursor(c.image.data(), c.image.size());
    std::shared_ptr<Uefi::EfiDevicePathNode> node;
    ASSERT_FALSE(Uefi::GetEfiDevicePathNode(node, cursor).Failed());
    EXPECT_EQ(dynamic_cast<Uefi::EndDevicePathNode*>(node.get()) != nullptr, c.end);
    EXPECT_EQ(dynamic_cast<Uefi::CommonDevicePathNode*>(node.get()) != nullptr, c.common);
  }
}

}  // namespace
