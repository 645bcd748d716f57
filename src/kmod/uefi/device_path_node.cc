// Reading and writing the nodes of a device path list.
#include "kmod/uefi/device_path_node.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "kmod/uefi/uefi_errors.h"
#include "kmod/uefi/uefi_support_impl.h"

namespace Uefi {
namespace {

constexpr const char* kSource = "kmod/uefi/device_path";

constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kFileNodeFixed = kHeaderSize + 2;  // the header and the NUL unit

Common::Error ReadError(const char* function) {
  return Common::Error(kErrorFormat, MV_SITE(function));
}

// The length stands in bytes 2 and 3, low byte first, and counts the header too: 2A 00 means 42
// bytes in all. There is no bounds check, so the caller must know that a whole header is present.
std::uint16_t NodeLength(const DataCursor& cursor) {
  return Detail::LoadLe<std::uint16_t>(cursor.position + 2);
}

void AppendZeros(std::vector<std::uint8_t>& out, std::size_t count) {
  out.insert(out.end(), count, std::uint8_t{0});
}

}  // namespace

// The remaining count is a signed 32-bit number, so a larger size is cut to its maximum and the
// rest of the data is out of the cursor's reach.
DataCursor::DataCursor(const std::uint8_t* data, std::size_t size)
    : position(data),
      remaining(static_cast<std::int32_t>(
          std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()))) {}

void DataCursor::Skip(std::size_t count) {
  // A count beyond the data is cut to what is left, so the position stops at the end of the data
  // at the latest.
  if (!Has(count)) count = remaining > 0 ? static_cast<std::size_t>(remaining) : 0;
  position += count;
  remaining -= static_cast<std::int32_t>(count);
}

// Looks for the terminating zero unit first and copies only once it is found, so without one both
// the text and the cursor stay unchanged. For 41 00 42 00 00 00 the zero is unit 2, the text
// becomes "AB" and the cursor moves 6 bytes, past the terminator.
bool DataCursor::ReadString(Common::String& text) {
  const std::size_t units = Has(2) ? static_cast<std::size_t>(remaining) / 2 : 0;
  for (std::size_t i = 0; i < units; ++i) {
    if (Detail::LoadLe<std::uint16_t>(position + 2 * i) != 0) continue;
    text.clear();
    for (std::size_t j = 0; j < i; ++j) {
      text.push_back(static_cast<char16_t>(Detail::LoadLe<std::uint16_t>(position + 2 * j)));
    }
    Skip(2 * (i + 1));
    return true;
  }
  return false;
}

BaseEfiDevicePathNode::BaseEfiDevicePathNode(const std::uint8_t* header) { SetHeader(header); }

// The length lives only in the header bytes, so SetLength and SetHeader both change what Serialize
// writes or pads to.
std::uint16_t BaseEfiDevicePathNode::GetLength() const {
  return Detail::LoadLe<std::uint16_t>(header_.data() + 2);
}

void BaseEfiDevicePathNode::SetLength(std::uint16_t length) {
  Detail::StoreLe(header_.data() + 2, length);
}

void BaseEfiDevicePathNode::SetHeader(const std::uint8_t* header) {
  // Copies the bytes, so the node does not point into the caller's data; `header` must have a full
  // node header behind it.
  std::memcpy(header_.data(), header, header_.size());
}

// ---- hard drive ----

HardDrivePathNode::HardDrivePathNode(const Record& record)
    : BaseEfiDevicePathNode(record.data()), record_(record) {}

std::shared_ptr<HardDrivePathNode> HardDrivePathNode::MakeDefault(bool mbr) {
  Record record{};
  record[0] = kMediaNodeType;
  record[1] = kHardDriveSubType;
  // Only the low byte of the length is set; the high byte is zero from the initialisation, like
  // all fields not assigned here.
  record[2] = kRecordSize;
  record[kPartitionFormat] = mbr ? 1 : 2;
  record[kSignatureType] = mbr ? 1 : 2;
  return std::make_shared<HardDrivePathNode>(record);
}

Common::Error HardDrivePathNode::CreateInstance(std::shared_ptr<EfiDevicePathNode>& node,
                                                DataCursor& cursor) {
  const std::uint16_t length = NodeLength(cursor);
  // A longer node is accepted. The bytes past the record are not kept, but the cursor skips the
  // full stated length so that it lands on the next node.
  if (length < kRecordSize) return ReadError("CreateInstance");
  Record record;
  std::memcpy(record.data(), cursor.position, kRecordSize);
  node = std::make_shared<HardDrivePathNode>(record);
  cursor.Skip(length);
  return {};
}

void HardDrivePathNode::Serialize(std::vector<std::uint8_t>& out) const {
  out.insert(out.end(), record_.begin(), record_.end());
  // Zeros stand in for the extra bytes dropped on reading, so the node takes up as many bytes as
  // its header says and a following node stays where a reader expects it.
  if (GetLength() > kRecordSize) AppendZeros(out, GetLength() - kRecordSize);
}

void HardDrivePathNode::SetRecord(const Record& record) {
  record_ = record;
  // The base class holds its own copy of the header, from which GetLength reads; both have to
  // change together, or the padding in Serialize would follow the old length.
  SetHeader(record.data());
}

// ---- file path ----

namespace {
// The length of a new node is 6, the header and the terminator of an empty path; SetPath raises it
// as the path grows.
constexpr std::uint8_t kNewFileHeader[kHeaderSize] = {kMediaNodeType, kFilePathSubType,
                                                      kFileNodeFixed, 0};
}  // namespace

FileDevicePathNode::FileDevicePathNode() : BaseEfiDevicePathNode(kNewFileHeader) {}

FileDevicePathNode::FileDevicePathNode(const std::uint8_t* header, Common::String path)
    : BaseEfiDevicePathNode(header), path_(std::move(path)) {}

Common::Error FileDevicePathNode::CreateInstance(std::shared_ptr<EfiDevicePathNode>& node,
                                                 DataCursor& cursor) {
  const std::uint16_t length = NodeLength(cursor);
  // The smallest valid node is a header and one zero unit. The check also keeps the subtraction
  // below from going negative.
  if (length < kFileNodeFixed) return ReadError("CreateInstance");
  // The units of the payload; an odd last byte belongs to none.
  DataCursor units(cursor.position + kHeaderSize, (length - kHeaderSize) & ~std::size_t{1});
  Common::String path;
  // The payload has a cursor of its own, so the search for the terminator cannot run on into the
  // next node. Text after the first zero unit is not kept.
  if (!units.ReadString(path)) return ReadError("CreateInstance");
  node = std::make_shared<FileDevicePathNode>(cursor.position, std::move(path));
  cursor.Skip(length);
  return {};
}

void FileDevicePathNode::Serialize(std::vector<std::uint8_t>& out) const {
  const std::size_t start = out.size();
  const std::uint8_t* header = GetHeader();
  out.insert(out.end(), header, header + kHeaderSize);
  for (char16_t unit : path_) Detail::AppendLe(out, static_cast<std::uint16_t>(unit));
  Detail::AppendLe(out, std::uint16_t{0});
  const std::size_t written = out.size() - start;
  // Fills up to the length in the header when the node was read with bytes behind its terminator.
  // The path "AB" takes 4 + 4 + 2 = 10 bytes, so a header length of 14 adds 4 zeros; after SetPath
  // the two agree.
  if (GetLength() > written) AppendZeros(out, GetLength() - written);
}

void FileDevicePathNode::SetPath(const Common::String& path) {
  path_ = path;
  // Two bytes per unit plus the header and terminator, so "AB" gives 2 * 2 + 6 = 10, exactly what
  // Serialize writes.
  SetLength(static_cast<std::uint16_t>(2 * path.size() + kFileNodeFixed));
}

// ---- end ----

namespace {
constexpr std::uint8_t kNewEndHeader[kHeaderSize] = {kEndNodeType, kEndEntireSubType, kHeaderSize,
                                                     0};
}  // namespace

EndDevicePathNode::EndDevicePathNode() : BaseEfiDevicePathNode(kNewEndHeader) {}

Common::Error EndDevicePathNode::CreateInstance(std::shared_ptr<EfiDevicePathNode>& node,
                                                DataCursor& cursor) {
  const std::uint16_t length = NodeLength(cursor);
  if (length < kHeaderSize) return ReadError("CreateInstance");
  // The header is taken over as read, including the sub type, so an end node of another sub type
  // than the default is written back with the same one.
  node = std::make_shared<EndDevicePathNode>(cursor.position);
  cursor.Skip(length);
  return {};
}

void EndDevicePathNode::Serialize(std::vector<std::uint8_t>& out) const {
  out.insert(out.end(), GetHeader(), GetHeader() + kHeaderSize);
  if (GetLength() > kHeaderSize) AppendZeros(out, GetLength() - kHeaderSize);
}

// ---- any other node ----

CommonDevicePathNode::CommonDevicePathNode(const std::uint8_t* header,
                                           std::vector<std::uint8_t> payload)
    : BaseEfiDevicePathNode(header), payload_(std::move(payload)) {}

Common::Error CommonDevicePathNode::CreateInstance(std::shared_ptr<EfiDevicePathNode>& node,
                                                   DataCursor& cursor) {
  const std::uint16_t length = NodeLength(cursor);
  if (length < kHeaderSize) return ReadError("CreateInstance");
  // Header and payload are kept byte for byte, so a node of a kind not modelled here comes out of
  // Serialize as it went in. A length of exactly 4 gives an empty payload.
  node = std::make_shared<CommonDevicePathNode>(
      cursor.position,
      std::vector<std::uint8_t>(cursor.position + kHeaderSize, cursor.position + length));
  cursor.Skip(length);
  return {};
}

void CommonDevicePathNode::Serialize(std::vector<std::uint8_t>& out) const {
  out.insert(out.end(), GetHeader(), GetHeader() + kHeaderSize);
  out.insert(out.end(), payload_.begin(), payload_.end());
}

// ---- reading one node ----

Common::Error GetEfiDevicePathNode(std::shared_ptr<EfiDevicePathNode>& node, DataCursor& cursor) {
  // The header has to be complete before NodeLength may read from it.
  if (!cursor.Has(kHeaderSize)) return ReadError("GetEfiDevicePathNode");
  const std::uint8_t type = cursor.position[0];
  const std::uint8_t sub_type = cursor.position[1];
  // The whole node must lie within the data: with 10 bytes left, a stated length of 12 fails. The
  // CreateInstance functions rely on this and check only the minimum length for their kind.
  if (!cursor.Has(NodeLength(cursor))) return ReadError("GetEfiDevicePathNode");
  // Each reader leaves the cursor and the reference alone when it fails.
  DataCursor at = cursor;
  std::shared_ptr<EfiDevicePathNode> made;
  Common::Error e;
  if (type == kMediaNodeType && sub_type == kHardDriveSubType) {
    e = HardDrivePathNode::CreateInstance(made, at);
  } else if (type == kMediaNodeType && sub_type == kFilePathSubType) {
    e = FileDevicePathNode::CreateInstance(made, at);
  } else if (type == kEndNodeType) {
    // End nodes are recognised by type alone, whatever the sub type.
    e = EndDevicePathNode::CreateInstance(made, at);
  } else {
    // Takes every other type, and media nodes of other sub types. Like the other readers it
    // refuses a length below the header size; a length of 0 would otherwise leave the cursor on
    // the same node, and a caller reading node after node would not get on.
    e = CommonDevicePathNode::CreateInstance(made, at);
  }
  if (e) return e;
  // The node and the cursor are handed over together and only after success, so on an error the
  // caller still has the old node and position.
  node = std::move(made);
  cursor = at;
  return {};
}

}  // namespace Uefi
