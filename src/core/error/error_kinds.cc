// The record kinds made by Common::Error's constructors and AddPosixError.
//
// Layouts after the fixed fields (offsets from the record's first byte):
//   code only  nothing more
//   narrow     u64 text reference @64, inline 8-bit text
//   UTF-16     u64 text reference @64, inline UTF-16 text
//   token      u64 text reference @64, u64 token reference @72, inline text, token
//   errno      nothing more (the errno value stands where the size is)
//   parameters u64 text reference @64, u64 name-list reference @72, one u64
//              value reference per parameter @80; inline: the name list (which
//              therefore starts right behind the value references and tells
//              their number), the text, then each value as a tag byte and its
//              data ('W' values padded so that the UTF-16 text is aligned)

#include "core/error/error_kinds.h"

#include <cstring>
#include <cwchar>
#include <limits>
#include <string>

#include "core/catalogue/catalogue.h"

namespace Common {
namespace {

// Builds each error record as one heap block: fixed fields, references, then inline data. A Make
// function measures its texts, allocates the block, fills in the references and sets the reference
// count to 1 last. If the block cannot be had, it returns the shared out-of-memory record instead.
// A text reference holds either an offset into the block or the address of a catalogue text.
// Reading goes through the record's ops table, whose functions know which references their kind
// has.
constexpr std::size_t kTokenRefOffset = kTextRefOffset + 8;
constexpr std::size_t kNamesRefOffset = kTextRefOffset + 8;
constexpr std::size_t kValueRefsOffset = kNamesRefOffset + 8;

// Counts UTF-16 units without the NUL, so a surrogate pair counts as 2. The text must not be null;
// WideBytes screens that out through KeepByAddress.
std::size_t WideLength(const char16_t* text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Catalogue texts (and absent ones) are kept by address; others are copied.
bool KeepByAddress(const void* text) { return text == nullptr || IsInActiveCatalogue(text); }

// Takes a reference on the shared record for the caller, who can then release it like a newly made
// one.
ErrorRecord* OutOfMemory() {
  ErrorRecord* record = OutOfMemoryRecord();
  Ref(record);
  return record;
}

// Answers null both for a size that does not fit in 32 bits and for a failed allocation. The
// reference count is left to the Make functions.
ErrorRecord* NewRecord(std::size_t size, std::uint32_t code, const ErrorRecordOps* ops,
                       const ErrorSite& site) {
  if (size > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  auto* record = static_cast<ErrorRecord*>(AllocateRecordBlock(size));
  if (record == nullptr) return nullptr;
  InitRecord(record, code, ops, site);
  record->size = static_cast<std::uint32_t>(size);
  return record;
}

// Stores a text at `*offset` (advancing it) or its address, and sets the reference.
void PlaceText(ErrorRecord* record, std::size_t ref_offset, const void* text, std::size_t bytes,
               std::size_t* offset) {
  // A null text also ends here: its reference becomes 0 and it uses no inline bytes.
  if (KeepByAddress(text)) {
    SetRefAt(record, ref_offset, reinterpret_cast<std::uintptr_t>(text));
    return;
  }
  std::memcpy(reinterpret_cast<std::uint8_t*>(record) + *offset, text, bytes);
  // For the narrow text "disk", 5 bytes including the NUL go to offset 72, the reference becomes
  // 72 and the offset moves on to 77.
  SetRefAt(record, ref_offset, *offset);
  *offset += bytes;
}

std::size_t NarrowBytes(const char* text) {
  return KeepByAddress(text) ? 0 : std::strlen(text) + 1;
}
std::size_t WideBytes(const char16_t* text) {
  return KeepByAddress(text) ? 0 : (WideLength(text) + 1) * sizeof(char16_t);
}

const char16_t* WideTextOf(const ErrorRecord* record) {
  return static_cast<const char16_t*>(ResolveRef(record, RefAt(record, kTextRefOffset)));
}

// ---- shared ops ---------------------------------------------------------------

void NoText(const ErrorRecord*, Common::String& out) { out.clear(); }
std::int64_t NoNumber(const ErrorRecord*, const char*) { return 0; }
const char* ModuleOnly(const ErrorRecord*, const char* name) { return SharedFindNarrow(name); }
const char16_t* NoWide(const ErrorRecord*, const char*) { return nullptr; }
const char* ModuleNames(const ErrorRecord*) { return "$module"; }

void WideText(const ErrorRecord* record, Common::String& out) {
  const char16_t* text = WideTextOf(record);
  if (text == nullptr)
    out.clear();
  else
    out.assign(text);
}

// ---- code only and the static out-of-memory record ------------------------------

void NoDestroy(ErrorRecord*) {}

ErrorRecord* CloneStatic(const ErrorRecord* record) {
  ErrorRecord* clone = CloneSizedRecord(record);
  // With the copied ops table the clone would keep NoDestroy, and its heap block would not be
  // freed.
  if (clone != nullptr) clone->ops = &kCodeOnlyOps;  // a clone is an ordinary heap record
  return clone;
}

// ---- narrow ---------------------------------------------------------------------

void NarrowText(const ErrorRecord* record, Common::String& out) {
  out.clear();
  auto* text = static_cast<const unsigned char*>(ResolveRef(record, RefAt(record, kTextRefOffset)));
  if (text == nullptr) return;
  // Reading the bytes as unsigned turns 0xE9 into the unit 0x00E9; a signed char would widen to
  // 0xFFE9.
  for (; *text != 0; ++text) out.push_back(static_cast<char16_t>(*text));
}

// ---- token ----------------------------------------------------------------------

const char* TokenFindNarrow(const ErrorRecord* record, const char* name) {
  if (NameEquals(name, "token"))
    return static_cast<const char*>(ResolveRef(record, RefAt(record, kTokenRefOffset)));
  return SharedFindNarrow(name);
}
// The byte-form writer asks only for listed names, so a name that a Find function answers must
// also stand in its kind's list to be written.
const char* TokenNames(const ErrorRecord*) { return "token,$module"; }

// ---- errno ----------------------------------------------------------------------

ErrorRecord* CloneErrno(const ErrorRecord* record) {
  // CloneSizedRecord would not do here: the errno value stands in the place of the size, so errno
  // 2 would pass for a block of 2 bytes.
  void* block = AllocateRecordBlock(kRecordFixedSize);
  if (block == nullptr) return nullptr;
  std::memcpy(block, record, kRecordFixedSize);
  auto* clone = static_cast<ErrorRecord*>(block);
  // The copy also took over the source's count and link; the clone starts with one owner and
  // outside the chain.
  clone->refcount = 1;
  clone->next = nullptr;
  return clone;
}

// Both strerror_r flavours: the GNU one returns the text, the POSIX one fills buf.
[[maybe_unused]] const char* StrerrorResult(const char* text, const char*) { return text; }
[[maybe_unused]] const char* StrerrorResult(int rc, const char* buf) { return rc == 0 ? buf : ""; }

// The C library's message, widened in the current locale, one unit per character.
void ErrnoText(const ErrorRecord* record, Common::String& out) {
  out.clear();
  char buf[256];
  const char* message = StrerrorResult(strerror_r(record->errno_value, buf, sizeof buf), buf);
  std::mbstate_t state{};
  const char* source = message;
  // The first pass has no target and only counts. An answer of -1 means a byte sequence that is
  // invalid in the current locale, and the result stays empty.
  const std::size_t count = std::mbsrtowcs(nullptr, &source, 0, &state);
  if (count == static_cast<std::size_t>(-1) || count == 0) return;
  std::wstring wide(count, L'\0');
  // The second pass starts again from the initial state and the first byte. Its limit leaves out
  // the NUL, so a complete conversion returns exactly count.
  state = std::mbstate_t{};
  source = message;
  if (std::mbsrtowcs(wide.data(), &source, count, &state) != count) return;
  out.reserve(count);
  for (wchar_t c : wide) out.push_back(static_cast<char16_t>(static_cast<std::uint32_t>(c)));
}

std::int64_t ErrnoFindNumber(const ErrorRecord* record, const char* name) {
  // This is the errno value, not the record's own code, which MakeErrnoRecord sets to
  // kPosixErrorCode for each such record.
  return NameEquals(name, "code") ? record->errno_value : 0;
}
const char* ErrnoNames(const ErrorRecord*) { return "code,$module"; }

// ---- parameters -----------------------------------------------------------------

// The name list joins names with commas: an empty name or one holding a comma would pair
// names with the wrong values, in the record and in its byte form.
bool UsableParam(const ErrorParam& param) {
  return param.name != nullptr && param.name[0] != '\0' && std::strchr(param.name, ',') == nullptr;
}

// Writes (or, with a null record, only measures) the inline part of a
// parameter record and answers its end offset.
class ParamLayout {
 public:
  ParamLayout(ErrorRecord* record, std::size_t count)
      : block_(reinterpret_cast<std::uint8_t*>(record)), offset_(kValueRefsOffset + 8 * count) {}

  // Answers where the data begins. The offset moves the same way with or without a block, so the
  // measuring pass finds exactly the size the writing pass needs.
  std::size_t Put(const void* data, std::size_t bytes) {
    const std::size_t at = offset_;
    if (block_ != nullptr) std::memcpy(block_ + at, data, bytes);
    offset_ += bytes;
    return at;
  }
  void PutByte(char byte) { Put(&byte, 1); }
  // Pads with zero bytes until offset % 2 == remainder.
  void AlignOdd(bool odd) {
    while ((offset_ % 2 == 1) != odd) PutByte('\0');
  }
  std::size_t Offset() const { return offset_; }

 private:
  std::uint8_t* block_;
  std::size_t offset_;
};

std::size_t PutValue(ParamLayout& layout, const ErrorParam& param) {
  switch (param.kind) {
    case ErrorParam::Kind::Narrow: {
      const std::size_t at = layout.Put("A", 1);
      layout.Put(param.narrow.c_str(), std::strlen(param.narrow.c_str()) + 1);
      return at;
    }
    case ErrorParam::Kind::Wide: {
      // The padding comes before the offset is taken, so the reference meets the tag itself. An
      // odd tag offset puts the UTF-16 text on an even one.
      layout.AlignOdd(true);
      const std::size_t at = layout.Put("W", 1);
      layout.Put(param.wide.c_str(), (WideLength(param.wide.c_str()) + 1) * sizeof(char16_t));
      return at;
    }
    case ErrorParam::Kind::Number:
    // A kind not named above is stored as a number, so each usable parameter gets a value.
    default: {
      const std::size_t at = layout.Put("N", 1);
      layout.Put(&param.number, sizeof param.number);
      return at;
    }
  }
}

// Both passes lay out names, text and values in the same order. For one number named "id" and a
// copied text "Hi", the names start at 88, the text at 100 and the value's tag at 106, and the end
// is 115.
std::size_t LayOutParams(ErrorRecord* record, const char16_t* text,
                         std::span<const ErrorParam> params, std::size_t count) {
  ParamLayout layout(record, count);
  const std::size_t names_at = layout.Offset();
  for (const ErrorParam& param : params) {
    if (!UsableParam(param)) continue;
    layout.Put(param.name, std::strlen(param.name));
    layout.PutByte(',');
  }
  // Closes the list, with sizeof bringing in the NUL. This name has no value reference: its index
  // equals the parameter count, so ParamValue answers null and ParamFindNarrow turns to the shared
  // lookup.
  layout.Put("$module", sizeof "$module");
  layout.AlignOdd(false);
  const std::size_t text_at = KeepByAddress(text) ? 0 : layout.Put(text, WideBytes(text));
  std::size_t index = 0;
  for (const ErrorParam& param : params) {
    // Skips the same parameters as the name loop, so the n-th reference belongs to the n-th name.
    if (!UsableParam(param)) continue;
    const std::size_t at = PutValue(layout, param);
    if (record != nullptr) SetRefAt(record, kValueRefsOffset + 8 * index, at);
    ++index;
  }
  if (record != nullptr) {
    SetRefAt(record, kNamesRefOffset, names_at);
    SetRefAt(record, kTextRefOffset,
             KeepByAddress(text) ? reinterpret_cast<std::uintptr_t>(text) : text_at);
  }
  return layout.Offset();
}

std::size_t ParamCount(const ErrorRecord* record) {
  // With the name list at 96, the count is (96 - 80) / 8 = 2. Nothing may be placed between the
  // references and the list.
  return (RefAt(record, kNamesRefOffset) - kValueRefsOffset) / 8;
}

const std::uint8_t* ParamValue(const ErrorRecord* record, const char* name) {
  const char* names = static_cast<const char*>(ResolveRef(record, RefAt(record, kNamesRefOffset)));
  const int index = FindNameIndex(names, name);
  if (index < 0 || static_cast<std::size_t>(index) >= ParamCount(record)) return nullptr;
  return static_cast<const std::uint8_t*>(
      ResolveRef(record, RefAt(record, kValueRefsOffset + 8 * static_cast<std::size_t>(index))));
}

std::int64_t ParamFindNumber(const ErrorRecord* record, const char* name) {
  return TaggedNumber(ParamValue(record, name));
}
const char* ParamFindNarrow(const ErrorRecord* record, const char* name) {
  const std::uint8_t* value = ParamValue(record, name);
  return value != nullptr ? TaggedNarrow(value) : SharedFindNarrow(name);
}
const char16_t* ParamFindWide(const ErrorRecord* record, const char* name) {
  return TaggedWide(ParamValue(record, name));
}
const char* ParamNames(const ErrorRecord* record) {
  return static_cast<const char*>(ResolveRef(record, RefAt(record, kNamesRefOffset)));
}

}  // namespace

// The tables are filled by position: destroy, clone, text, number, narrow, wide, names. A kind
// that lacks something gets a No... or Module... function there, so callers need no null test on a
// slot.
const ErrorRecordOps kCodeOnlyOps = {FreeRecordBlock, CloneSizedRecord, NoText,     NoNumber,
                                     ModuleOnly,      NoWide,           ModuleNames};
// Differs from kCodeOnlyOps in the first two slots, since the static record must not be freed as a
// heap block.
const ErrorRecordOps kStaticCodeOnlyOps = {NoDestroy,  CloneStatic, NoText,     NoNumber,
                                           ModuleOnly, NoWide,      ModuleNames};
const ErrorRecordOps kNarrowOps = {FreeRecordBlock, CloneSizedRecord, NarrowText, NoNumber,
                                   ModuleOnly,      NoWide,           ModuleNames};
const ErrorRecordOps kWideOps = {FreeRecordBlock, CloneSizedRecord, WideText,   NoNumber,
                                 ModuleOnly,      NoWide,           ModuleNames};
const ErrorRecordOps kTokenOps = {FreeRecordBlock, CloneSizedRecord, WideText,  NoNumber,
                                  TokenFindNarrow, NoWide,           TokenNames};
const ErrorRecordOps kErrnoOps = {FreeRecordBlock, CloneErrno, ErrnoText, ErrnoFindNumber,
                                  ModuleOnly,      NoWide,     ErrnoNames};
const ErrorRecordOps kParamOps = {FreeRecordBlock, CloneSizedRecord, WideText,  ParamFindNumber,
                                  ParamFindNarrow, ParamFindWide,    ParamNames};

ErrorRecord* MakeCodeOnlyRecord(std::uint32_t code, const ErrorSite& site) noexcept {
  ErrorRecord* record = NewRecord(kRecordFixedSize, code, &kCodeOnlyOps, site);
  if (record == nullptr) return OutOfMemory();
  record->refcount = 1;
  return record;
}

ErrorRecord* MakeNarrowRecord(std::uint32_t code, const char* text,
                              const ErrorSite& site) noexcept {
  std::size_t offset = kTextRefOffset + 8;
  ErrorRecord* record = NewRecord(offset + NarrowBytes(text), code, &kNarrowOps, site);
  if (record == nullptr) return OutOfMemory();
  PlaceText(record, kTextRefOffset, text, NarrowBytes(text), &offset);
  record->refcount = 1;
  return record;
}

ErrorRecord* MakeWideRecord(std::uint32_t code, const char16_t* text,
                            const ErrorSite& site) noexcept {
  std::size_t offset = kTextRefOffset + 8;
  ErrorRecord* record = NewRecord(offset + WideBytes(text), code, &kWideOps, site);
  if (record == nullptr) return OutOfMemory();
  PlaceText(record, kTextRefOffset, text, WideBytes(text), &offset);
  record->refcount = 1;
  return record;
}

ErrorRecord* MakeTokenRecord(std::uint32_t code, const char16_t* text, const char* token,
                             const ErrorSite& site) noexcept {
  std::size_t offset = kTokenRefOffset + 8;
  ErrorRecord* record =
      NewRecord(offset + WideBytes(text) + NarrowBytes(token), code, &kTokenOps, site);
  if (record == nullptr) return OutOfMemory();
  // The UTF-16 text goes first because offset 80 is even. A token with an odd number of bytes in
  // front of it would leave it misaligned.
  PlaceText(record, kTextRefOffset, text, WideBytes(text), &offset);
  PlaceText(record, kTokenRefOffset, token, NarrowBytes(token), &offset);
  record->refcount = 1;
  return record;
}

ErrorRecord* MakeErrnoRecord(int errno_value, const ErrorSite& site) noexcept {
  // NewRecord is passed over because it would write a size into the place that errno_value takes.
  auto* record = static_cast<ErrorRecord*>(AllocateRecordBlock(kRecordFixedSize));
  if (record == nullptr) return OutOfMemory();
  InitRecord(record, kPosixErrorCode, &kErrnoOps, site);
  record->errno_value = errno_value;
  record->refcount = 1;
  return record;
}

// Makes two passes over the same parameters: the first, with a null record, yields the block size,
// and the second writes. Both need the count of usable parameters, as it decides where the name
// list starts.
ErrorRecord* MakeParamRecord(std::uint32_t code, const char16_t* text,
                             std::span<const ErrorParam> params, const ErrorSite& site) noexcept {
  std::size_t count = 0;
  for (const ErrorParam& param : params) count += UsableParam(param) ? 1 : 0;
  ErrorRecord* record =
      NewRecord(LayOutParams(nullptr, text, params, count), code, &kParamOps, site);
  if (record == nullptr) return OutOfMemory();
  LayOutParams(record, text, params, count);
  record->refcount = 1;
  return record;
}

}  // namespace Common
