// The kernel's efi_variable record in its two layouts, one template over the layout's
// field offsets.
#include <algorithm>
#include <array>
#include <cstring>

#include "core/diag/safe_assert.h"
#include "kmod/uefi/uefi_backend_impl.h"
#include "kmod/uefi/uefi_support_impl.h"

namespace Uefi {
namespace {

constexpr const char* kSource = "kmod/uefi/record";

// Keeps the record as plain bytes and reaches each field by its offset, so the layout is that of
// the running kernel and not that of the program's own build. One program can thus serve both
// layouts.
template <typename Layout>
class EfiVariableTemplate final : public EfiVariable {
 public:
  const std::uint8_t* GetName() const override { return record_.data() + Layout::kNameOffset; }

  void SetName(const Common::String& name) override {
    std::uint8_t* field = record_.data() + Layout::kNameOffset;
    if (name.size() >= EfiVariableNameMaxLen) {
      MV_SAFE_ASSERT_AT("name.length() < EfiVariableNameMaxLen", kSource);
      StoreUnits(field, name.data(), EfiVariableNameMaxLen);
      return;
    }
    // The count includes the terminating NUL: a name of 511 units, the longest accepted, stores
    // 512.
    StoreUnits(field, name.c_str(), name.size() + 1);
  }

  void SetGuid(const EfiGuid& guid) override {
    std::memcpy(record_.data() + Layout::kGuidOffset, guid.data(), guid.size());
  }

  std::uint64_t GetDataSize() const override {
    // The width of this field differs between the layouts and is widened to 64 bits here. After a
    // read it is the number the record claims, so it must be checked against BUFFER_LEN before it
    // is used as a length.
    return Detail::LoadLe<typename Layout::DataSize>(record_.data() + Layout::kDataSizeOffset);
  }

  const std::uint8_t* GetData() const override { return record_.data() + Layout::kDataOffset; }

  void SetData(const std::vector<std::uint8_t>& data) override {
    std::size_t size = data.size();
    if (size > BUFFER_LEN) {
      MV_SAFE_ASSERT_AT("data.size() <= Uefi::BUFFER_LEN", kSource);
      size = BUFFER_LEN;
    }
    std::uint8_t* field = record_.data() + Layout::kDataOffset;
    // Clears the whole field first; otherwise one new byte over eight old ones would leave seven
    // of the old in the record.
    std::fill(field, field + BUFFER_LEN, std::uint8_t{0});
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size != 0) std::memcpy(field, data.data(), size);
    Detail::StoreLe(record_.data() + Layout::kDataSizeOffset,
                    static_cast<typename Layout::DataSize>(size));
  }

  void SetAttributes(std::uint32_t attributes) override {
    Detail::StoreLe(record_.data() + Layout::kAttributesOffset, attributes);
  }

  // The pointer leads into this object and lives as long as it does. Obtain reads the kernel's
  // bytes straight into it and Save writes from it.
  std::uint8_t* GetRecord(std::size_t& size) override {
    size = record_.size();
    return record_.data();
  }

 private:
  // UTF-16 units in little-endian order, as the firmware keeps them.
  static void StoreUnits(std::uint8_t* field, const char16_t* units, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      Detail::StoreLe(field + 2 * i, static_cast<std::uint16_t>(units[i]));
    }
  }

  // Starts zeroed, so a field that is not set goes out as zero.
  std::array<std::uint8_t, Layout::kSize> record_{};
};

// The attributes are the last field: these checks stop the build if the offsets and the record
// size drift apart.
static_assert(EfiVariableStructX64::kAttributesOffset + 4 == EfiVariableStructX64::kSize);
static_assert(EfiVariableStructX86::kAttributesOffset + 4 == EfiVariableStructX86::kSize);

}  // namespace

std::unique_ptr<EfiVariable> MakeEfiVariable(RecordLayout layout) {
  if (layout == RecordLayout::kX64)
    return std::make_unique<EfiVariableTemplate<EfiVariableStructX64>>();
  // Any value other than kX64 ends here, kNone included, so call this only after a layout has been
  // detected.
  return std::make_unique<EfiVariableTemplate<EfiVariableStructX86>>();
}

}  // namespace Uefi
