// The byte form of an error chain (writer and reader), the table record kind
// the reader builds, and the interned site texts of read records.
//
// Table record layout after the fixed fields: u64 text reference @64, u32
// name-list offset @72, one u32 value offset per parameter @76; inline: the
// UTF-16 text (right behind the value offsets, so its offset tells their
// number), the name list, then each value as a tag byte and its data ('W'
// values padded so that the UTF-16 text is aligned).

#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/dynamic_buffer.h"
#include "core/error/error.h"
#include "core/error/error_record.h"
#include "core/text/utf.h"

namespace Common {
namespace {

// Turns an error chain into a flat byte string and back. SerializeError walks the chain from its
// head and asks each record's ops table for text, names and values, so it needs no knowledge of
// the record kinds. DeserializeError moves a Reader over the bytes, one ParsedRecord at a time,
// and BuildTableRecord lays each out as a single block that kTableOps later searches through
// offsets. Parsed entries point into the input, so a record must be built while those bytes still
// exist. Site texts are copied into a mutex-guarded set that the whole process shares.
constexpr std::size_t kNameListOffset = kTextRefOffset + 8;
constexpr std::size_t kValueOffsets = kNameListOffset + 4;
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Copies the bytes out because texts of odd length can leave a number at an address unfit for a
// direct typed read.
template <typename T>
T Load(const std::uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// ---- table kind -----------------------------------------------------------------

const char* TableNames(const ErrorRecord* record) {
  return reinterpret_cast<const char*>(record) +
         Load<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(record) + kNameListOffset);
}

// Finds a value by the position of its name: the n-th name in the comma list belongs to the n-th
// offset. Answers the address of the tag byte, or null for an unknown name.
const std::uint8_t* TableValue(const ErrorRecord* record, const char* name) {
  const auto* block = reinterpret_cast<const std::uint8_t*>(record);
  // A text reference of 84 means (84 - 76) / 4 = 2 parameters. This works only while table texts
  // are stored inline and never by address.
  const std::size_t count = (RefAt(record, kTextRefOffset) - kValueOffsets) / 4;
  const int index = FindNameIndex(TableNames(record), name);
  if (index < 0 || static_cast<std::size_t>(index) >= count) return nullptr;
  return block + Load<std::uint32_t>(block + kValueOffsets + 4 * static_cast<std::size_t>(index));
}

void TableText(const ErrorRecord* record, Common::String& out) {
  out.assign(static_cast<const char16_t*>(ResolveRef(record, RefAt(record, kTextRefOffset))));
}
std::int64_t TableFindNumber(const ErrorRecord* record, const char* name) {
  return TaggedNumber(TableValue(record, name));
}
const char* TableFindNarrow(const ErrorRecord* record, const char* name) {
  return TaggedNarrow(TableValue(record, name));
}
const char16_t* TableFindWide(const ErrorRecord* record, const char* name) {
  return TaggedWide(TableValue(record, name));
}

// ---- writer -----------------------------------------------------------------------

void Put(DynamicBuffer& buffer, const void* bytes, std::size_t count) {
  if (!buffer.Append(bytes, count)) throw std::bad_alloc();
}
void PutText(DynamicBuffer& buffer, const char* text) { Put(buffer, text, std::strlen(text) + 1); }
template <typename T>
void PutValue(DynamicBuffer& buffer, T value) {
  Put(buffer, &value, sizeof value);
}

void PutUtf8(DynamicBuffer& buffer, const char16_t* text, std::size_t units) {
  std::string utf8;
  Utf16ToUtf8(utf8, text, units);
  PutText(buffer, utf8.c_str());
}

// The lookups are tried in turn, and a number is what remains when both text lookups give null. A
// number named "code" takes 14 bytes: the name with its NUL (5), the tag and 8 bytes of data.
void PutParameter(DynamicBuffer& buffer, const ErrorRecord* record, const std::string& name) {
  PutText(buffer, name.c_str());
  if (const char* narrow = record->ops->FindNarrow(record, name.c_str())) {
    PutValue<char>(buffer, 'A');
    PutText(buffer, narrow);
  } else if (const char16_t* wide = record->ops->FindWide(record, name.c_str())) {
    PutValue<char>(buffer, 'W');
    PutUtf8(buffer, wide, kNoLimit);
  } else {
    PutValue<char>(buffer, 'N');
    PutValue<std::int64_t>(buffer, record->ops->FindNumber(record, name.c_str()));
  }
}

// Writes code, site id and text, then name-tag-value entries up to an empty name. The smallest
// record, with no text and no entries, takes 4 + 8 + 1 + 1 = 14 bytes.
void PutRecord(DynamicBuffer& buffer, const ErrorRecord* record) {
  PutValue<std::uint32_t>(buffer, record->code);
  PutValue<std::uint64_t>(buffer, record->site_id);
  Common::String text;
  record->ops->Text(record, text);
  PutUtf8(buffer, text.c_str(), text.size());
  std::string_view names = record->ops->Names(record) ? record->ops->Names(record) : "";
  while (!names.empty()) {
    const std::size_t comma = names.find(',');
    const std::string name(names.substr(0, comma));
    // An empty name is the end mark of a record, so writing one here would make the reader stop
    // early.
    if (!name.empty()) PutParameter(buffer, record, name);
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
  }
  if (record->file != nullptr) {
    // Name, NUL and tag in one piece: 5 + 1 + 1 bytes. The length is explicit because the literal
    // holds a NUL in its middle.
    Put(buffer, "$file\0A", 7);
    PutText(buffer, record->file);
  }
  if (record->function != nullptr) {
    Put(buffer, "$func\0A", 7);
    PutText(buffer, record->function);
  }
  if (record->line != 0) {
    Put(buffer, "$line\0N", 7);
    PutValue<std::int64_t>(buffer, record->line);
  }
  PutValue<char>(buffer, '\0');
}

// ---- reader -----------------------------------------------------------------------

struct Entry {
  std::string_view name;
  char tag;
  const std::uint8_t* value;  // 'A'/'W': NUL-terminated text; 'N': 8 bytes
  std::size_t length;         // 'A'/'W': bytes before the NUL
};

struct ParsedRecord {
  std::uint32_t code = 0;
  std::uint64_t site_id = 0;
  Common::String text;
  const char* file = nullptr;  // point into the data, NUL-terminated there
  const char* function = nullptr;
  std::uint32_t line = 0;
  std::vector<Entry> entries;
};

// A cursor over the input. Each step checks the remaining bytes before moving, so pos_ stays at or
// below size_ and the unsigned differences cannot wrap.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t Position() const { return pos_; }
  // True when at least a code and a site follow and the code is not 0.
  bool AtRecord() const { return size_ - pos_ >= 12 && Load<std::uint32_t>(data_ + pos_) != 0; }
  bool Parse(ParsedRecord& record);

 private:
  std::size_t FindNul(std::size_t from) const {
    if (from >= size_) return kNotFound;
    const void* nul = std::memchr(data_ + from, 0, size_ - from);
    return nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data_)
               : kNotFound;
  }
  bool ParseEntry(ParsedRecord& record, bool* end);

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 1;
};

// Call only after AtRecord answered true, as the first 12 bytes are loaded unchecked. After a
// false result the cursor may stand inside the record, so parsing cannot resume there.
bool Reader::Parse(ParsedRecord& record) {
  record.code = Load<std::uint32_t>(data_ + pos_);
  record.site_id = Load<std::uint64_t>(data_ + pos_ + 4);
  pos_ += 12;
  const std::size_t text_end = FindNul(pos_);
  if (text_end == kNotFound) return false;
  if (!Utf8ToUtf16(record.text, reinterpret_cast<const char*>(data_ + pos_), text_end - pos_))
    return false;
  pos_ = text_end + 1;
  for (bool end = false; !end;)
    if (!ParseEntry(record, &end)) return false;
  return true;
}

bool Reader::ParseEntry(ParsedRecord& record, bool* end) {
  const std::size_t name_end = FindNul(pos_);
  if (name_end == kNotFound) return false;
  const std::string_view name(reinterpret_cast<const char*>(data_ + pos_), name_end - pos_);
  // Names are joined with commas in the record's name list; a comma inside one would pair
  // the names after it with the wrong values.
  if (name.find(',') != std::string_view::npos) return false;
  if (name.empty()) {
    pos_ = name_end + 1;
    *end = true;
    return true;
  }
  const std::size_t tag_at = name_end + 1;
  if (tag_at >= size_) return false;
  Entry entry{name, static_cast<char>(data_[tag_at]), data_ + tag_at + 1, 0};
  if (entry.tag == 'A' || entry.tag == 'W') {
    const std::size_t value_end = FindNul(tag_at + 1);
    if (value_end == kNotFound) return false;
    entry.length = value_end - (tag_at + 1);
    pos_ = value_end + 1;
  } else if (entry.tag == 'N') {
    // With the tag at 20, the number takes bytes 21 to 28, so size_ must be at least 29.
    if (size_ - (tag_at + 1) < 8) return false;
    pos_ = tag_at + 9;
  } else {
    return false;
  }
  const char* text = reinterpret_cast<const char*>(entry.value);
  // Site names fill their own fields only with the tag the writer gives them; with another tag
  // they stay ordinary parameters. A repeated site name replaces the earlier value.
  if (name == "$file" && entry.tag == 'A')
    record.file = text;
  else if (name == "$func" && entry.tag == 'A')
    record.function = text;
  else if (name == "$line" && entry.tag == 'N')
    record.line = static_cast<std::uint32_t>(Load<std::int64_t>(entry.value));
  else
    record.entries.push_back(entry);
  return true;
}

bool AppendValue(DynamicBuffer& block, const Entry& entry) {
  if (entry.tag == 'W') {
    Common::String wide;
    if (!Utf8ToUtf16(wide, reinterpret_cast<const char*>(entry.value), entry.length)) return false;
    // With 88 bytes in the block, a zero goes to 88, the tag to 89 and the UTF-16 text to 90.
    if (block.Size() % 2 == 0 && !block.Append("", 1)) return false;  // tag at odd offset
    return block.Append("W", 1) && block.Append(wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  }
  const std::size_t bytes = entry.tag == 'N' ? 8 : entry.length + 1;
  return block.Append(&entry.tag, 1) && block.Append(entry.value, bytes);
}

// Builds the table record (refcount 1) from a parsed record, or null.
ErrorRecord* BuildTableRecord(const ParsedRecord& parsed) {
  const std::size_t count = parsed.entries.size();
  const std::size_t text_at = kValueOffsets + 4 * count;
  DynamicBuffer block;
  std::vector<std::uint32_t> offsets;
  offsets.reserve(count);
  const std::vector<std::uint8_t> fixed_part(text_at);  // filled in at the end
  if (!block.Append(fixed_part.data(), text_at) ||
      !block.Append(parsed.text.c_str(), (parsed.text.size() + 1) * sizeof(char16_t)))
    return nullptr;
  const std::size_t names_at = block.Size();
  for (std::size_t i = 0; i < count; ++i)
    if (!block.Append(i ? "," : "", i ? 1 : 0) ||
        !block.Append(parsed.entries[i].name.data(), parsed.entries[i].name.size()))
      return nullptr;
  if (!block.Append("", 1)) return nullptr;
  for (const Entry& entry : parsed.entries) {
    const std::size_t before = block.Size();
    if (!AppendValue(block, entry)) return nullptr;
    // AppendValue pads a 'W' value that would start at an even offset, so its tag lies one byte
    // behind the size taken before the call. The two parity tests must agree.
    offsets.push_back(
        static_cast<std::uint32_t>(entry.tag == 'W' && before % 2 == 0 ? before + 1 : before));
  }
  // The offsets were already narrowed to 32 bits. Each lies below the block size, so this one
  // check also rejects offsets that did not fit.
  if (block.Size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;

  ErrorRecord fixed;
  // The parsed pointers lead into the caller's data, which the record may outlive, so the site
  // gets interned copies.
  const ErrorSite site{parsed.site_id, InternSiteString(parsed.file),
                       InternSiteString(parsed.function), parsed.line};
  InitRecord(&fixed, parsed.code, &kTableOps, site);
  fixed.size = static_cast<std::uint32_t>(block.Size());
  fixed.refcount = 1;
  const std::uint64_t text_ref = text_at;
  const auto names_offset = static_cast<std::uint32_t>(names_at);
  block.Write(0, &fixed, sizeof fixed);
  block.Write(kTextRefOffset, &text_ref, sizeof text_ref);
  block.Write(kNameListOffset, &names_offset, sizeof names_offset);
  if (count != 0) block.Write(kValueOffsets, offsets.data(), 4 * count);
  return reinterpret_cast<ErrorRecord*>(block.Release());
}

// The interned site texts: private copies that live until process exit.
struct InternedSet {
  std::mutex mutex;
  // Set nodes stay in place when others are added, so pointers handed out earlier remain valid.
  // The transparent comparison lets find take a string_view without building a string.
  std::set<std::string, std::less<>> texts;
};

InternedSet& Interned() {
  static InternedSet set;
  return set;
}

}  // namespace

const ErrorRecordOps kTableOps = {FreeRecordBlock, CloneSizedRecord, TableText, TableFindNumber,
                                  TableFindNarrow, TableFindWide,    TableNames};

// Writes a format byte, then the records from the head on, with no end mark after the last. An
// empty chain gives a single byte, which DeserializeError turns into a default Error. A result too
// long for 32 bits throws bad_alloc.
SerializedError SerializeError(const Error& error) {
  DynamicBuffer buffer;
  PutValue<std::uint8_t>(buffer, 0x01);
  for (const ErrorRecord* record = error.Head(); record != nullptr; record = record->next)
    PutRecord(buffer, record);
  if (buffer.Size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  const auto size = static_cast<std::uint32_t>(buffer.Size());
  return {buffer.Release(), size};
}

// Rebuilds as much of the chain as it can: a malformed record ends the loop and the records before
// it are kept. Fewer than 12 remaining bytes, or a code of 0, also end the chain.
Error DeserializeError(const void* data, std::uint32_t size) noexcept {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // 13 is the format byte plus the 12 bytes of code and site id.
  if (bytes == nullptr || size < 13 || bytes[0] != 0x01) return Error();
  Reader reader(bytes, size);
  if (!reader.AtRecord()) return Error();
  Error result;
  ErrorRecord* last = nullptr;
  try {
    do {
      ParsedRecord parsed;
      if (!reader.Parse(parsed)) break;
      ErrorRecord* record = BuildTableRecord(parsed);
      if (record == nullptr) break;
      if (last == nullptr)
        result = Error::Adopt(record);
      else
        last->next = record;  // unshared: the chain is still being built
      last = record;
    } while (reader.AtRecord());
  } catch (const std::bad_alloc&) {
    // Out of memory: keep the records completed so far.
  }
  return result;
}

// Equal texts get the same pointer, and null stays null. Storing a new text may throw bad_alloc,
// which DeserializeError catches.
const char* InternSiteString(const char* text) {
  if (text == nullptr) return nullptr;
  InternedSet& set = Interned();
  std::lock_guard<std::mutex> lock(set.mutex);
  auto found = set.texts.find(std::string_view(text));
  if (found != set.texts.end()) return found->c_str();
  return set.texts.emplace(text).first->c_str();
}

}  // namespace Common
