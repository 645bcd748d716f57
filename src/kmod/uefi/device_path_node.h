// The nodes of an EFI device path list (the file path list of a load option). Media hard
// drive, media file path and end nodes are understood field by field; every other node is
// carried through byte for byte. GetEfiDevicePathNode reads one node at a cursor and
// Serialize writes it back.
//
//   Uefi::DataCursor cursor(bytes.data(), bytes.size());
//   std::shared_ptr<Uefi::EfiDevicePathNode> node;
//   if (!Uefi::GetEfiDevicePathNode(node, cursor)) node->Serialize(out);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/error/error.h"
#include "core/text/common_string.h"

namespace Uefi {

// A read position over a byte image: every read moves `position` on and lowers
// `remaining` by the same count. Reads never go past the image.
struct DataCursor {
  const std::uint8_t* position = nullptr;
  std::int32_t remaining = 0;

  DataCursor() = default;
  // Images longer than 2^31 - 1 bytes are seen up to that length.
  DataCursor(const std::uint8_t* data, std::size_t size);

  bool Has(std::size_t count) const {
    return remaining >= 0 && static_cast<std::size_t>(remaining) >= count;
  }
  void Skip(std::size_t count);
  // False, with nothing moved, when fewer than sizeof(T) bytes remain.
  template <typename T>
  bool ReadLe(T& value);
  // A NUL-terminated UTF-16 string (whole units only); false, with nothing moved, when
  // no NUL unit comes before the end.
  bool ReadString(Common::String& text);
};

template <typename T>
bool DataCursor::ReadLe(T& value) {
  if (!Has(sizeof(T))) return false;
  T read = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) read = static_cast<T>((read << 8) | position[i]);
  value = read;
  Skip(sizeof(T));
  return true;
}

// Node Type and SubType values the library understands.
inline constexpr std::uint8_t kMediaNodeType = 0x04;
inline constexpr std::uint8_t kHardDriveSubType = 0x01;
inline constexpr std::uint8_t kFilePathSubType = 0x04;
inline constexpr std::uint8_t kEndNodeType = 0x7F;
inline constexpr std::uint8_t kEndEntireSubType = 0xFF;

class EfiDevicePathNode {
 public:
  virtual ~EfiDevicePathNode() = default;
  // The node's 4 header bytes: Type, SubType, Length (u16 LE, the whole node).
  virtual const std::uint8_t* GetHeader() const = 0;
  virtual std::uint16_t GetLength() const = 0;
  // Appends the node's bytes.
  virtual void Serialize(std::vector<std::uint8_t>& out) const = 0;
};

class BaseEfiDevicePathNode : public EfiDevicePathNode {
 public:
  explicit BaseEfiDevicePathNode(const std::uint8_t* header);
  const std::uint8_t* GetHeader() const override { return header_.data(); }
  std::uint16_t GetLength() const override;

 protected:
  void SetLength(std::uint16_t length);
  void SetHeader(const std::uint8_t* header);

 private:
  std::array<std::uint8_t, 4> header_{};
};

// The 42-byte hard drive media record (its first four bytes are the node header).
class HardDrivePathNode final : public BaseEfiDevicePathNode {
 public:
  static constexpr std::size_t kRecordSize = 42;
  enum Offset : std::size_t {
    kPartitionNumber = 4,
    kPartitionStart = 8,
    kPartitionSize = 16,
    kSignature = 24,
    kPartitionFormat = 40,
    kSignatureType = 41,
  };
  using Record = std::array<std::uint8_t, kRecordSize>;

  explicit HardDrivePathNode(const Record& record);
  // A new node: GUID partition table (format 2, signature type 2) or MBR (1, 1).
  static std::shared_ptr<HardDrivePathNode> MakeDefault(bool mbr);
  static Common::Error CreateInstance(std::shared_ptr<EfiDevicePathNode>& node, DataCursor& cursor);

  void Serialize(std::vector<std::uint8_t>& out) const override;
  const Record& GetRecord() const { return record_; }
  // Replaces the header and the whole record.
  void SetRecord(const Record& record);
  std::uint8_t* MutableField(Offset offset) { return record_.data() + offset; }

 private:
  Record record_;
};

class FileDevicePathNode final : public BaseEfiDevicePathNode {
 public:
  // A new node with an empty path (04 04 06 00).
  FileDevicePathNode();
  FileDevicePathNode(const std::uint8_t* header, Common::String path);
  static Common::Error CreateInstance(std::shared_ptr<EfiDevicePathNode>& node, DataCursor& cursor);

  void Serialize(std::vector<std::uint8_t>& out) const override;
  const Common::String& GetPath() const { return path_; }
  // The path, and the Length 2 x units + 6 (cut to 16 bits).
  void SetPath(const Common::String& path);

 private:
  Common::String path_;
};

class EndDevicePathNode final : public BaseEfiDevicePathNode {
 public:
  // A new end of the entire device path (7F FF 04 00).
  EndDevicePathNode();
  explicit EndDevicePathNode(const std::uint8_t* header) : BaseEfiDevicePathNode(header) {}
  static Common::Error CreateInstance(std::shared_ptr<EfiDevicePathNode>& node, DataCursor& cursor);
  void Serialize(std::vector<std::uint8_t>& out) const override;
};

class CommonDevicePathNode final : public BaseEfiDevicePathNode {
 public:
  CommonDevicePathNode(const std::uint8_t* header, std::vector<std::uint8_t> payload);
  static Common::Error CreateInstance(std::shared_ptr<EfiDevicePathNode>& node, DataCursor& cursor);
  void Serialize(std::vector<std::uint8_t>& out) const override;

 private:
  std::vector<std::uint8_t> payload_;
};

// Reads one node at the cursor. On success `node` holds it and the cursor stands behind
// it; on failure (0x12F000D) neither changes.
Common::Error GetEfiDevicePathNode(std::shared_ptr<EfiDevicePathNode>& node, DataCursor& cursor);

}  // namespace Uefi
