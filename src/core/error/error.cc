// The Common::Error handle: reference counting, the reason chain and the
// helpers every record kind shares.

#include "core/error/error.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/base/run_value.h"
#include "core/error/error_kinds.h"
#include "core/error/error_record.h"

namespace Common {

// ---- record helpers ---------------------------------------------------------

namespace {

std::atomic<RecordAllocator> g_allocator{nullptr};
const RunValue kAllocator([] { g_allocator.store(nullptr, std::memory_order_relaxed); });

// Starts with one reference nobody ever gives back, so it is never destroyed.
constinit ErrorRecord g_out_of_memory{1,
                                      kOutOfMemoryCode,
                                      nullptr,
                                      &kStaticCodeOnlyOps,
                                      0,
                                      nullptr,
                                      nullptr,
                                      0,
                                      {static_cast<std::uint32_t>(kRecordFixedSize)}};

}  // namespace

ErrorRecord* OutOfMemoryRecord() noexcept { return &g_out_of_memory; }

std::atomic<RecordAllocator>& RecordAllocatorSlot() noexcept { return g_allocator; }

// Blocks from an installed allocator also end in std::free through FreeRecordBlock, so that
// allocator must return memory free() accepts.
void* AllocateRecordBlock(std::size_t size) noexcept {
  const RecordAllocator allocator = g_allocator.load(std::memory_order_relaxed);
  return allocator != nullptr ? allocator(size) : std::malloc(size);
}

void FreeRecordBlock(ErrorRecord* record) noexcept { std::free(record); }

// A byte copy is enough for data inside the record, because ResolveRef reads such references as
// offsets, which hold in the copy too. Addresses outside the record are shared with the original.
// The clone carries one reference for the caller and no reason, since no reference was taken on
// the original's next.
ErrorRecord* CloneSizedRecord(const ErrorRecord* record) noexcept {
  void* block = AllocateRecordBlock(record->size);
  if (block == nullptr) return nullptr;
  std::memcpy(block, record, record->size);
  auto* clone = static_cast<ErrorRecord*>(block);
  clone->refcount = 1;
  clone->next = nullptr;
  return clone;
}

void InitRecord(ErrorRecord* record, std::uint32_t code, const ErrorRecordOps* ops,
                const ErrorSite& site) noexcept {
  // The maker has to take the first reference itself: releasing a record at 0 would bring it to -1
  // and never destroy it. The size member is not set here either.
  record->refcount = 0;
  record->code = code;
  record->next = nullptr;
  record->ops = ops;
  record->site_id = site.id;
  record->file = site.file;
  record->function = site.function;
  record->line = site.line;
}

// Gives back one reference on the head. Each record owns one reference on its next, so destroying
// a record passes the release on, in a loop that needs no deeper stack for long chains. With A ->
// B -> C and B also held elsewhere, releasing the last reference on A destroys A, lowers B from 2
// to 1 and stops; C is untouched.
void ReleaseChain(ErrorRecord* record) noexcept {
  while (record != nullptr) {
    if (std::atomic_ref<std::int64_t>(record->refcount).fetch_sub(1, std::memory_order_acq_rel) !=
        1)
      return;
    // Read before Destroy, after which the record's memory may be gone.
    ErrorRecord* next = record->next;
    record->ops->Destroy(record);
    record = next;
  }
}

std::uint64_t RefAt(const ErrorRecord* record, std::size_t offset) noexcept {
  std::uint64_t value;
  // memcpy lets the slot sit at an offset that is not aligned for a 64-bit value.
  std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(record) + offset, sizeof value);
  return value;
}

void SetRefAt(ErrorRecord* record, std::size_t offset, std::uint64_t value) noexcept {
  std::memcpy(reinterpret_cast<std::uint8_t*>(record) + offset, &value, sizeof value);
}

// A reference is 0 for null, an offset when below the record's size, or else a plain address. In a
// record of 120 bytes, 80 means the byte at record + 80. Offset 0 would be the record's own start,
// so it is free to mean null.
const void* ResolveRef(const ErrorRecord* record, std::uint64_t ref) noexcept {
  if (ref == 0) return nullptr;
  if (ref < record->size) return reinterpret_cast<const std::uint8_t*>(record) + ref;
  return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(ref));
}

bool NameEquals(const char* a, const char* b) noexcept {
  return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

const char* SharedFindNarrow(const char* name) noexcept {
  return NameEquals(name, "$module") ? kModuleIdentity : nullptr;
}

// Only non-empty pieces are counted: in "path,,code" the name "code" has index 1. An empty name,
// or one containing a comma, never matches.
int FindNameIndex(const char* list, const char* name) noexcept {
  if (list == nullptr || name == nullptr) return -1;
  const std::size_t name_length = std::strlen(name);
  int index = 0;
  for (const char* piece = list; *piece != '\0';) {
    const char* end = std::strchr(piece, ',');
    const std::size_t length = end ? static_cast<std::size_t>(end - piece) : std::strlen(piece);
    if (length != 0) {
      // Comparing the lengths first keeps "path" from matching "path2".
      if (length == name_length && std::memcmp(piece, name, length) == 0) return index;
      ++index;
    }
    if (end == nullptr) break;
    piece = end + 1;
  }
  return -1;
}

// A tagged value is one kind byte followed directly by its payload. A missing value or one of
// another kind reads as 0, which callers cannot tell from a stored 0.
std::int64_t TaggedNumber(const std::uint8_t* tag) noexcept {
  if (tag == nullptr || *tag != 'N') return 0;
  std::int64_t value;
  std::memcpy(&value, tag + 1, sizeof value);
  return value;
}

const char* TaggedNarrow(const std::uint8_t* tag) noexcept {
  // The text is not copied: it stays valid only as long as the storage that holds the tag.
  return tag != nullptr && *tag == 'A' ? reinterpret_cast<const char*>(tag + 1) : nullptr;
}

const char16_t* TaggedWide(const std::uint8_t* tag) noexcept {
  return tag != nullptr && *tag == 'W' ? reinterpret_cast<const char16_t*>(tag + 1) : nullptr;
}

// ---- the handle -------------------------------------------------------------

Error::Error(std::uint32_t code, const ErrorSite& site) noexcept {
  // Code 0 makes no record in any of these constructors, so the text, parameters and site given
  // with it are dropped.
  if (code != 0) head_ = MakeCodeOnlyRecord(code, site);
}

Error::Error(std::uint32_t code, const char* text, const ErrorSite& site) noexcept {
  if (code != 0) head_ = MakeNarrowRecord(code, text, site);
}

Error::Error(std::uint32_t code, const char16_t* text, const ErrorSite& site) noexcept {
  if (code != 0) head_ = MakeWideRecord(code, text, site);
}

Error::Error(std::uint32_t code, const char16_t* text, const char* token,
             const ErrorSite& site) noexcept {
  if (code != 0) head_ = MakeTokenRecord(code, text, token, site);
}

Error::Error(std::uint32_t code, const char16_t* text, std::initializer_list<ErrorParam> params,
             const ErrorSite& site) noexcept {
  if (code != 0) head_ = MakeParamRecord(code, text, {params.begin(), params.size()}, site);
}

Error::Error(std::uint32_t code, const char16_t* text, const std::vector<ErrorParam>& params,
             const ErrorSite& site) noexcept {
  if (code != 0) head_ = MakeParamRecord(code, text, params, site);
}

Error::Error(const Error& other) noexcept : head_(other.head_) {
  if (head_ != nullptr) Ref(head_);
}

Error::Error(Error&& other) noexcept : head_(other.head_) { other.head_ = nullptr; }

Error& Error::operator=(const Error& other) noexcept {
  // Taking the new reference before releasing the old one makes self-assignment harmless: the
  // count goes from 1 to 2 and back.
  if (other.head_ != nullptr) Ref(other.head_);
  ErrorRecord* old = head_;
  head_ = other.head_;
  ReleaseChain(old);
  return *this;
}

Error& Error::operator=(Error&& other) noexcept {
  // Without this test a self-move would clear head_ and then release the record it still needs.
  if (this != &other) {
    ErrorRecord* old = head_;
    head_ = other.head_;
    other.head_ = nullptr;
    ReleaseChain(old);
  }
  return *this;
}

Error::~Error() { ReleaseChain(head_); }

// Adds no reference, so the caller must already own the one it passes in; Reason calls Ref first
// for that purpose.
Error Error::Adopt(ErrorRecord* record) noexcept {
  Error error;
  error.head_ = record;
  return error;
}

const Error& Error::Empty() noexcept {
  static const Error empty;
  return empty;
}

// A head record with code 0 can still carry a message and a site, yet it counts as success.
bool Error::Failed() const noexcept { return head_ != nullptr && head_->code != 0; }

std::uint32_t Error::Code() const noexcept { return head_ != nullptr ? head_->code : 0; }

Error Error::Reason() const noexcept {
  if (head_ == nullptr || head_->next == nullptr) return Error();
  Ref(head_->next);
  return Adopt(head_->next);
}

// Replaces the whole existing reason chain and does not append to it. Records seen by other
// handles stay unchanged: a head with one holder is edited in place, a shared one is cloned first.
void Error::SetReason(const Error& reason) noexcept {
  ErrorRecord* r = reason.head_;
  // This also keeps e.SetReason(e) free of a cycle: the count rises from 1 to 2, so the head is
  // cloned, and the original becomes the clone's reason.
  if (r != nullptr) Ref(r);
  // With no error to explain, the reason itself becomes the error, including its code.
  if (head_ == nullptr) {
    head_ = r;
    return;
  }
  if (RefCount(head_) == 1) {
    // Sole holder: the record is not shared, so it may change in place.
    ErrorRecord* old = head_->next;
    head_->next = r;
    ReleaseChain(old);
    return;
  }
  ErrorRecord* clone = head_->ops->Clone(head_);
  if (clone == nullptr) {
    ReleaseChain(r);  // no memory: keep the old chain, lose the new reason
    return;
  }
  // Overwrites next without releasing it, which relies on Clone returning a record without a
  // reason, as CloneSizedRecord does.
  clone->next = r;
  ErrorRecord* old = head_;
  head_ = clone;
  ReleaseChain(old);
}

std::int64_t Error::FindNumber(const char* name) const noexcept {
  // The lookups go through the record's ops table, so each record kind answers for its own
  // parameters; an error without a head gives 0 or null.
  return head_ != nullptr ? head_->ops->FindNumber(head_, name) : 0;
}

const char* Error::FindNarrow(const char* name) const noexcept {
  return head_ != nullptr ? head_->ops->FindNarrow(head_, name) : nullptr;
}

const char16_t* Error::FindWide(const char* name) const noexcept {
  return head_ != nullptr ? head_->ops->FindWide(head_, name) : nullptr;
}

const char* Error::Names() const noexcept {
  return head_ != nullptr ? head_->ops->Names(head_) : "$module";
}

Common::String Error::Message() const {
  Common::String text;
  if (head_ != nullptr) head_->ops->Text(head_, text);
  return text;
}

std::uint64_t Error::SiteId() const noexcept { return head_ != nullptr ? head_->site_id : 0; }
const char* Error::File() const noexcept { return head_ != nullptr ? head_->file : nullptr; }
const char* Error::Function() const noexcept {
  return head_ != nullptr ? head_->function : nullptr;
}
std::uint32_t Error::Line() const noexcept { return head_ != nullptr ? head_->line : 0; }

// ---- errno reasons ----------------------------------------------------------

bool ChainHoldsCode(const Error& error, std::uint32_t code) noexcept {
  // The walk takes no references, since the caller's handle keeps the chain alive. Code 0 never
  // matches, even if a record carries it.
  for (const ErrorRecord* r = error.Head(); r != nullptr; r = r->next) {
    if (code != 0 && r->code == code) return true;
  }
  return false;
}

// Because SetReason replaces, a second call leaves only the later errno record as the reason. On
// an empty error the errno record becomes the error itself.
void AddPosixError(Error& error, int errno_value, const ErrorSite& site) noexcept {
  error.SetReason(Error::Adopt(MakeErrnoRecord(errno_value, site)));
}

void AddPosixError(Error& error, int errno_value) noexcept {
  // Every caller of this form gets the same site, this line; the three-argument form records the
  // place of the failing call.
  AddPosixError(error, errno_value, MV_ERROR_SITE_IN("core/common/error", "AddPosixError"));
}

}  // namespace Common
