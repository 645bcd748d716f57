// The inside of Common::Error: the record block, its operations table and the
// shared helpers of the record kinds. Only the error area and tests that need record kinds of
// their own (scripted name lists and parameters) include it.
//
// A record is one malloc'd block: the fixed fields below, then the kind data
// (size, references, inline texts). A reference is 0 (absent), an offset from
// the record's first byte when smaller than the record's size, or else the
// address of a text that outlives the record.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/error/error.h"
#include "core/text/common_string.h"

namespace Common {

struct ErrorRecordOps {
  void (*Destroy)(ErrorRecord* record);
  ErrorRecord* (*Clone)(const ErrorRecord* record);  // refcount 1, next null; null without memory
  void (*Text)(const ErrorRecord* record, Common::String& out);
  std::int64_t (*FindNumber)(const ErrorRecord* record, const char* name);
  const char* (*FindNarrow)(const ErrorRecord* record, const char* name);
  const char16_t* (*FindWide)(const ErrorRecord* record, const char* name);
  const char* (*Names)(const ErrorRecord* record);
};

struct ErrorRecord {
  std::int64_t refcount;  // changed only through std::atomic_ref (see Ref/Unref)
  std::uint32_t code;
  ErrorRecord* next;  // the reason; this record owns one reference to it
  const ErrorRecordOps* ops;
  std::uint64_t site_id;
  const char* file;
  const char* function;
  std::uint32_t line;
  union {
    std::uint32_t size;        // every kind but errno: bytes of the whole block
    std::int32_t errno_value;  // errno kind
  };
};

// Byte offsets of the kind data that follows the fixed fields.
inline constexpr std::size_t kRecordFixedSize = sizeof(ErrorRecord);
inline constexpr std::size_t kTextRefOffset = kRecordFixedSize;  // u64 text reference
static_assert(kRecordFixedSize % 8 == 0, "references must stay 8-byte aligned");

// Kinds of this area. The static ops table serves the out-of-memory record:
// its Destroy does nothing and its clone is an ordinary code-only record.
extern const ErrorRecordOps kCodeOnlyOps;
extern const ErrorRecordOps kStaticCodeOnlyOps;
extern const ErrorRecordOps kNarrowOps;
extern const ErrorRecordOps kWideOps;
extern const ErrorRecordOps kTokenOps;
extern const ErrorRecordOps kErrnoOps;
extern const ErrorRecordOps kParamOps;
extern const ErrorRecordOps kTableOps;

// The static out-of-memory record (code 0xFFF2), never destroyed.
inline constexpr std::uint32_t kOutOfMemoryCode = 0xFFF2;
ErrorRecord* OutOfMemoryRecord() noexcept;

// Reference counting of one record (Unref does not follow the chain).
inline void Ref(ErrorRecord* record) noexcept {
  std::atomic_ref<std::int64_t>(record->refcount).fetch_add(1, std::memory_order_relaxed);
}
inline std::int64_t RefCount(const ErrorRecord* record) noexcept {
  return std::atomic_ref<std::int64_t>(const_cast<std::int64_t&>(record->refcount))
      .load(std::memory_order_acquire);
}
// Releases one reference to `record` and, record by record, every reason
// nobody else holds.
void ReleaseChain(ErrorRecord* record) noexcept;

// Block allocation of records (malloc unless a test replaced it) and the shared
// Destroy and size-copying Clone.
void* AllocateRecordBlock(std::size_t size) noexcept;
void FreeRecordBlock(ErrorRecord* record) noexcept;
ErrorRecord* CloneSizedRecord(const ErrorRecord* record) noexcept;
// Sets refcount 0, code, ops, site, next null (and nothing of the kind data).
void InitRecord(ErrorRecord* record, std::uint32_t code, const ErrorRecordOps* ops,
                const ErrorSite& site) noexcept;

// Reference fields: read/write the u64 at `offset`, and resolve one by the rule above.
std::uint64_t RefAt(const ErrorRecord* record, std::size_t offset) noexcept;
void SetRefAt(ErrorRecord* record, std::size_t offset, std::uint64_t value) noexcept;
const void* ResolveRef(const ErrorRecord* record, std::uint64_t ref) noexcept;

// The lookups every kind shares for names it does not have itself.
const char* SharedFindNarrow(const char* name) noexcept;
bool NameEquals(const char* a, const char* b) noexcept;
// Index of `name` among the comma-separated pieces of `list` (empty pieces
// skipped), or -1.
int FindNameIndex(const char* list, const char* name) noexcept;

// Tagged values ('A' 8-bit text, 'W' UTF-16 text, 'N' 8-byte number) stored
// inline by the parameterised and table kinds; `tag` points at the tag byte.
std::int64_t TaggedNumber(const std::uint8_t* tag) noexcept;
const char* TaggedNarrow(const std::uint8_t* tag) noexcept;
const char16_t* TaggedWide(const std::uint8_t* tag) noexcept;

// The allocator of the records: malloc unless a test replaced it (error_testing.h).
using RecordAllocator = void* (*)(std::size_t size);
std::atomic<RecordAllocator>& RecordAllocatorSlot() noexcept;

}  // namespace Common
