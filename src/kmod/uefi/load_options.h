// The EFI load option of a Boot#### variable: attributes, a description and a device path
// list (device_path_node.h). LoadOptionsImpl reads it from the variable's bytes (Fill),
// writes it back (Serialize), checks it before it is written (Verify) and exposes the
// description, the boot file path and the partition fields of the hard drive node.
//
//   Uefi::LoadOptionsImpl option;
//   option.SetDescription(u"Linux");
//   option.SetPath(u"\\EFI\\boot\\grubx64.efi");
//   std::vector<std::uint8_t> image;
//   if (!option.Verify()) option.Serialize(image);
//
// A copy (the copy constructor) shares the node objects: a setter that changes an existing
// node through one copy changes it in every copy. The bytes behind the list (the optional
// data) belong to the boot entry, not to this object.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "core/crypto/guid.h"
#include "core/error/error.h"
#include "core/text/common_string.h"
#include "kmod/uefi/device_path_node.h"

namespace Uefi {

// Disk types of GetDiskType.
inline constexpr int kDiskTypeMbr = 2;
inline constexpr int kDiskTypeGpt = 8;
inline constexpr int kDiskTypeUnknown = 0x8000;

class LoadOptions {
 public:
  virtual ~LoadOptions() = default;
  virtual Common::Error Dump(Common::String& text) = 0;
  virtual Common::Error FixHardDriveDevicePathFromTemplate(
      const std::shared_ptr<LoadOptions>& pattern) = 0;
  virtual Common::Error GetDescription(Common::String& description) = 0;
  virtual Common::Error GetPath(Common::String& path) = 0;
  virtual Common::Error GetPartitionGUID(Common::Guid& guid) = 0;
  virtual Common::Error GetPartitionStart(std::uint64_t& start) = 0;
  virtual Common::Error GetPartitionSize(std::uint64_t& size) = 0;
  virtual Common::Error GetNtSignature(std::uint32_t& signature) = 0;
  virtual Common::Error GetPartitionNumber(std::uint32_t& number) = 0;
  virtual Common::Error GetDiskType(int& type) = 0;
  virtual Common::Error SetDescription(const Common::String& description) = 0;
  virtual Common::Error SetPath(const Common::String& path) = 0;
  virtual Common::Error SetPartitionGUID(const Common::Guid& guid) = 0;
  virtual Common::Error SetNtSignature(std::uint32_t signature) = 0;
  virtual Common::Error SetPartitionStart(std::uint64_t start) = 0;
  virtual Common::Error SetPartitionSize(std::uint64_t size) = 0;
  virtual Common::Error SetPartitionNumber(std::uint32_t number) = 0;
};

class LoadOptionsImpl final : public LoadOptions {
 public:
  using Nodes = std::list<std::shared_ptr<EfiDevicePathNode>>;

  LoadOptionsImpl() = default;
  LoadOptionsImpl(const LoadOptionsImpl&) = default;
  LoadOptionsImpl& operator=(const LoadOptionsImpl&) = default;

  Common::Error Dump(Common::String& text) override;
  Common::Error FixHardDriveDevicePathFromTemplate(
      const std::shared_ptr<LoadOptions>& pattern) override;
  Common::Error GetDescription(Common::String& description) override;
  Common::Error GetPath(Common::String& path) override;
  Common::Error GetPartitionGUID(Common::Guid& guid) override;
  Common::Error GetPartitionStart(std::uint64_t& start) override;
  Common::Error GetPartitionSize(std::uint64_t& size) override;
  Common::Error GetNtSignature(std::uint32_t& signature) override;
  Common::Error GetPartitionNumber(std::uint32_t& number) override;
  Common::Error GetDiskType(int& type) override;
  Common::Error SetDescription(const Common::String& description) override;
  Common::Error SetPath(const Common::String& path) override;
  Common::Error SetPartitionGUID(const Common::Guid& guid) override;
  Common::Error SetNtSignature(std::uint32_t signature) override;
  Common::Error SetPartitionStart(std::uint64_t start) override;
  Common::Error SetPartitionSize(std::uint64_t size) override;
  Common::Error SetPartitionNumber(std::uint32_t number) override;

  // Reads the option at the cursor, which then stands on the optional data. Called on a
  // new object; a failed object is dropped by its caller.
  Common::Error Fill(DataCursor& cursor);
  // Appends the image (without optional data) and refreshes the stored list length.
  void Serialize(std::vector<std::uint8_t>& out);
  // Whether the option may be written (0x12F000D with the failing getter's error).
  Common::Error Verify();

  std::shared_ptr<EfiDevicePathNode> FindNode(std::uint8_t type, std::uint8_t sub_type) const;
  bool HasHardDriveAndFileNodes() const;
  // Inserts the node before the first end node, or appends it and a new end node.
  void EnsureEndNode(std::shared_ptr<EfiDevicePathNode> node);
  std::shared_ptr<HardDrivePathNode> GetHardDriveNode();
  std::shared_ptr<HardDrivePathNode> GetMbrHardDriveNode();
  std::shared_ptr<FileDevicePathNode> GetFileNode();

  std::uint32_t Attributes() const { return attributes_; }
  std::uint16_t FilePathListLength() const { return file_path_list_length_; }
  const Nodes& GetNodes() const { return nodes_; }
  const std::vector<std::uint8_t>& ListTail() const { return list_tail_; }

 private:
  std::shared_ptr<HardDrivePathNode> FindHardDriveNode() const;
  std::shared_ptr<HardDrivePathNode> HardDriveNodeOrNew(bool mbr);

  std::uint32_t attributes_ = 1;  // active
  std::uint16_t file_path_list_length_ = 0;
  Common::String description_;
  Nodes nodes_;
  std::vector<std::uint8_t> list_tail_;
};

// Appends six "<label> <value>\r\n" lines and a closing rule; a getter that fails shows
// "Unknown". Always succeeds.
Common::Error FormatLoadOptions(const std::shared_ptr<LoadOptions>& option, Common::String& text);
// Appends the string up to its first NUL unit, then one NUL unit (UTF-16 LE).
void AppendString(std::vector<std::uint8_t>& out, const Common::String& text);

}  // namespace Uefi
