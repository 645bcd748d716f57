// Reading, writing and checking a load option; its getters and setters.
#include "kmod/uefi/load_options.h"

#include <algorithm>
#include <cstring>

#include "core/catalogue/message_ids.h"
#include "kmod/uefi/efi_guid.h"
#include "kmod/uefi/uefi_errors.h"
#include "kmod/uefi/uefi_support_impl.h"

namespace Uefi {
namespace {

constexpr const char* kSource = "kmod/uefi/load_options";

Common::Error BootPathError(const char* function) {
  return Detail::MessageError(kErrorBootPath, MSG_UEFI_INCORRECT_BOOT_PATH, MV_SITE(function));
}

Common::Error SignatureError(const char* function) {
  return Detail::MessageError(kErrorBootSignature, MSG_UEFI_INCORRECT_BOOT_SIGNATURE,
                              MV_SITE(function));
}

// Gives every refusal of Verify the same outer code, kErrorFormat, and attaches the getter's error
// as the reason.
Common::Error VerifyError(const Common::Error& reason) {
  return Detail::WithReason(Common::Error(kErrorFormat, MV_SITE("Verify")), reason);
}

// Looks at Type alone, so an end node of any SubType counts, not just the one that closes the
// entire path.
bool IsEndNode(const EfiDevicePathNode& node) { return node.GetHeader()[0] == kEndNodeType; }

template <typename T>
T Field(const HardDrivePathNode& node, HardDrivePathNode::Offset offset) {
  // T sets how many bytes are read, so it must match the field: 8 for the partition start at
  // offset 8, 4 for the partition number at offset 4.
  return Detail::LoadLe<T>(node.GetRecord().data() + offset);
}

// A field of the hard drive node, or "Incorrect boot path." at `function` without one.
template <typename T>
Common::Error ReadField(const std::shared_ptr<HardDrivePathNode>& node,
                        HardDrivePathNode::Offset offset, T& value, const char* function) {
  if (!node) return BootPathError(function);
  value = Field<T>(*node, offset);
  return {};
}

}  // namespace

// ---- image ----

Common::Error LoadOptionsImpl::Fill(DataCursor& cursor) {
  list_tail_.clear();
  if (!cursor.ReadLe(attributes_) || !cursor.ReadLe(file_path_list_length_) ||
      !cursor.ReadString(description_)) {
    return Common::Error(kErrorFormat, MV_SITE("Fill"));
  }
  // Signed and wider than the 16-bit length, so that a node reaching past the list shows up as a
  // negative rest. A length of 46 with nodes of 42 and 4 bytes ends at 0; a length of 44 ends at
  // -2 and is refused.
  std::int32_t budget = file_path_list_length_;
  // The byte count ends the loop, not an end node, so well-formed nodes behind an end node are
  // read into nodes_ as well.
  while (budget != 0) {
    std::shared_ptr<EfiDevicePathNode> node;
    Common::Error e = GetEfiDevicePathNode(node, cursor);
    if (e) {
      // An unreadable node is an error unless the node just before it was an end node. The failed
      // read left the cursor in place, so it still points at the first byte behind that end node.
      if (nodes_.empty() || !IsEndNode(*nodes_.back())) return e;
      // Bytes of the list behind its end node that form no node are kept as they are.
      if (cursor.Has(static_cast<std::size_t>(budget))) {
        list_tail_.assign(cursor.position, cursor.position + budget);
        cursor.Skip(static_cast<std::size_t>(budget));
      }
      return {};
    }
    budget -= node->GetLength();
    nodes_.push_back(std::move(node));
    if (budget < 0) return BootPathError("Fill");
  }
  return {};
}

// The length comes before the nodes in the image, so it is summed first, from each node's own
// Length and the tail. A 42-byte hard drive node, a path of 4 units (2 x 4 + 6 = 14) and a 4-byte
// end node give 60. The sum is cut to 16 bits.
void LoadOptionsImpl::Serialize(std::vector<std::uint8_t>& out) {
  std::size_t length = list_tail_.size();
  for (const auto& node : nodes_) length += node->GetLength();
  file_path_list_length_ = static_cast<std::uint16_t>(length);
  Detail::AppendLe(out, attributes_);
  Detail::AppendLe(out, file_path_list_length_);
  AppendString(out, description_);
  for (const auto& node : nodes_) node->Serialize(out);
  out.insert(out.end(), list_tail_.begin(), list_tail_.end());
}

// Checks run from general to specific and stop at the first failure. An empty description or path
// has no failing getter behind it, so it is refused with a default Error as the reason.
Common::Error LoadOptionsImpl::Verify() {
  Common::String text;
  if (Common::Error e = GetDescription(text)) return VerifyError(e);
  if (text.empty()) return VerifyError(Common::Error());
  // An option lacking either node, such as one that holds only nodes carried through byte for
  // byte, needs nothing more than a description.
  if (!HasHardDriveAndFileNodes()) return {};
  if (Common::Error e = GetPath(text)) return VerifyError(e);
  if (text.empty()) return VerifyError(Common::Error());
  Common::Guid guid;
  // The disk needs one usable identity. A GUID equal to a default-constructed one counts as
  // absent, and the NT signature is tried instead. That getter accepts only signature type 1, so a
  // GPT node whose GUID was not set is refused here, as is a node of unknown signature type.
  const Common::Error guid_error = GetPartitionGUID(guid);
  if (guid_error || guid == Common::Guid()) {
    std::uint32_t signature = 0;
    if (Common::Error e = GetNtSignature(signature)) return VerifyError(e);
  }
  std::uint64_t start = 0, size = 0;
  std::uint32_t number = 0;
  int type = 0;
  if (Common::Error e = GetPartitionStart(start)) return VerifyError(e);
  if (Common::Error e = GetPartitionSize(size)) return VerifyError(e);
  if (Common::Error e = GetPartitionNumber(number)) return VerifyError(e);
  if (Common::Error e = GetDiskType(type)) return VerifyError(e);
  return {};
}

// ---- nodes ----

std::shared_ptr<EfiDevicePathNode> LoadOptionsImpl::FindNode(std::uint8_t type,
                                                             std::uint8_t sub_type) const {
  // The first match wins; later nodes of the same type and subtype are neither read nor changed by
  // the getters and setters.
  for (const auto& node : nodes_) {
    if (node->GetHeader()[0] == type && node->GetHeader()[1] == sub_type) return node;
  }
  return nullptr;
}

bool LoadOptionsImpl::HasHardDriveAndFileNodes() const {
  return FindNode(kMediaNodeType, kHardDriveSubType) && FindNode(kMediaNodeType, kFilePathSubType);
}

// New nodes go in front of the end node because whatever follows it, including list_tail_, lies
// outside the first path. A list without an end node gets one here, so adding a node also closes
// the list.
void LoadOptionsImpl::EnsureEndNode(std::shared_ptr<EfiDevicePathNode> node) {
  const auto end =
      std::find_if(nodes_.begin(), nodes_.end(), [](const auto& n) { return IsEndNode(*n); });
  if (end != nodes_.end()) {
    nodes_.insert(end, std::move(node));
    return;
  }
  nodes_.push_back(std::move(node));
  nodes_.push_back(std::make_shared<EndDevicePathNode>());
}

// Every node of type 4 / subtype 1 was made as a HardDrivePathNode (reader and setters).
std::shared_ptr<HardDrivePathNode> LoadOptionsImpl::FindHardDriveNode() const {
  return std::dynamic_pointer_cast<HardDrivePathNode>(FindNode(kMediaNodeType, kHardDriveSubType));
}

// The mbr flag shapes only a node made here; a found node keeps its format and signature type.
// When building an MBR option from nothing, call SetNtSignature before the other partition
// setters, since those would create a GPT node.
std::shared_ptr<HardDrivePathNode> LoadOptionsImpl::HardDriveNodeOrNew(bool mbr) {
  if (auto found = FindHardDriveNode()) return found;
  auto made = HardDrivePathNode::MakeDefault(mbr);
  EnsureEndNode(made);
  return made;
}

std::shared_ptr<HardDrivePathNode> LoadOptionsImpl::GetHardDriveNode() {
  return HardDriveNodeOrNew(false);
}

std::shared_ptr<HardDrivePathNode> LoadOptionsImpl::GetMbrHardDriveNode() {
  return HardDriveNodeOrNew(true);
}

std::shared_ptr<FileDevicePathNode> LoadOptionsImpl::GetFileNode() {
  if (auto found = std::dynamic_pointer_cast<FileDevicePathNode>(
          FindNode(kMediaNodeType, kFilePathSubType))) {
    return found;
  }
  auto made = std::make_shared<FileDevicePathNode>();
  EnsureEndNode(made);
  return made;
}

Common::Error LoadOptionsImpl::FixHardDriveDevicePathFromTemplate(
    const std::shared_ptr<LoadOptions>& pattern) {
  // A null pattern, another LoadOptions class and a pattern without a hard drive node all end in
  // the same boot path error, before this option is touched.
  const auto* source = dynamic_cast<const LoadOptionsImpl*>(pattern.get());
  const auto from = source != nullptr ? source->FindHardDriveNode() : nullptr;
  if (!from) return BootPathError("FixHardDriveDevicePathFromTemplate");
  if (auto own = FindHardDriveNode()) {
    // The record is copied rather than the node pointer shared, so later setters on this option
    // leave the pattern's node alone. All 42 bytes are replaced, including partition number,
    // start, size and signature.
    own->SetRecord(from->GetRecord());
  } else {
    EnsureEndNode(std::make_shared<HardDrivePathNode>(from->GetRecord()));
  }
  return {};
}

// ---- getters ----

Common::Error LoadOptionsImpl::GetDescription(Common::String& description) {
  description = description_;
  return {};
}

Common::Error LoadOptionsImpl::GetPath(Common::String& path) {
  const auto node =
      std::dynamic_pointer_cast<FileDevicePathNode>(FindNode(kMediaNodeType, kFilePathSubType));
  if (!node) return BootPathError("GetPath");
  path = node->GetPath();
  return {};
}

Common::Error LoadOptionsImpl::GetDiskType(int& type) {
  const auto node = FindHardDriveNode();
  if (!node) return BootPathError("GetDiskType");
  // The signature type byte at offset 41 decides, not the partition format byte at 40. An unknown
  // value still succeeds, with kDiskTypeUnknown; only a missing node is an error.
  switch (node->GetRecord()[HardDrivePathNode::kSignatureType]) {
    case 1:
      type = kDiskTypeMbr;
      break;
    case 2:
      type = kDiskTypeGpt;
      break;
    default:
      type = kDiskTypeUnknown;
  }
  return {};
}

Common::Error LoadOptionsImpl::GetPartitionGUID(Common::Guid& guid) {
  int type = 0;
  // Success here also proves that the hard drive node exists, which is why it is dereferenced
  // below without another null check.
  if (Common::Error e = GetDiskType(type)) return e;
  if (type != kDiskTypeGpt) return SignatureError("GetPartitionGUID");
  EfiGuid image;
  // The reference outlives the temporary shared_ptr because nodes_ still owns the node.
  const auto& record = FindHardDriveNode()->GetRecord();
  std::memcpy(image.data(), record.data() + HardDrivePathNode::kSignature, image.size());
  return CopyGuid(image, guid);
}

Common::Error LoadOptionsImpl::GetNtSignature(std::uint32_t& signature) {
  int type = 0;
  if (Common::Error e = GetDiskType(type)) return e;
  if (type != kDiskTypeMbr) return SignatureError("GetNtSignature");
  // An MBR signature takes only the first 4 of the 16 signature bytes, offsets 24 to 27.
  signature = Field<std::uint32_t>(*FindHardDriveNode(), HardDrivePathNode::kSignature);
  return {};
}

Common::Error LoadOptionsImpl::GetPartitionStart(std::uint64_t& start) {
  return ReadField(FindHardDriveNode(), HardDrivePathNode::kPartitionStart, start,
                   "GetPartitionStart");
}

Common::Error LoadOptionsImpl::GetPartitionSize(std::uint64_t& size) {
  return ReadField(FindHardDriveNode(), HardDrivePathNode::kPartitionSize, size,
                   "GetPartitionSize");
}

Common::Error LoadOptionsImpl::GetPartitionNumber(std::uint32_t& number) {
  return ReadField(FindHardDriveNode(), HardDrivePathNode::kPartitionNumber, number,
                   "GetPartitionNumber");
}

// ---- setters ----

Common::Error LoadOptionsImpl::SetDescription(const Common::String& description) {
  description_ = description;
  return {};
}

Common::Error LoadOptionsImpl::SetPath(const Common::String& path) {
  // Creates the file node, and an end node if needed, on first use; GetPath by contrast reports an
  // error when there is none.
  GetFileNode()->SetPath(path);
  return {};
}

Common::Error LoadOptionsImpl::SetPartitionGUID(const Common::Guid& guid) {
  EfiGuid image;
  CopyGuid(guid, image);
  // Fills offsets 24 to 39 and leaves the signature type as it is, so GetPartitionGUID returns
  // this value only if the node is of type 2.
  std::memcpy(GetHardDriveNode()->MutableField(HardDrivePathNode::kSignature), image.data(),
              image.size());
  return {};
}

Common::Error LoadOptionsImpl::SetNtSignature(std::uint32_t signature) {
  // Writes 4 bytes; the other 12 signature bytes keep their content.
  Detail::StoreLe(GetMbrHardDriveNode()->MutableField(HardDrivePathNode::kSignature), signature);
  return {};
}

Common::Error LoadOptionsImpl::SetPartitionStart(std::uint64_t start) {
  Detail::StoreLe(GetHardDriveNode()->MutableField(HardDrivePathNode::kPartitionStart), start);
  return {};
}

Common::Error LoadOptionsImpl::SetPartitionSize(std::uint64_t size) {
  Detail::StoreLe(GetHardDriveNode()->MutableField(HardDrivePathNode::kPartitionSize), size);
  return {};
}

Common::Error LoadOptionsImpl::SetPartitionNumber(std::uint32_t number) {
  Detail::StoreLe(GetHardDriveNode()->MutableField(HardDrivePathNode::kPartitionNumber), number);
  return {};
}

}  // namespace Uefi
