/*
 * Converts a registry datum to its stored text and back. Formatting visits the variant, lets the
 * type it holds choose the encoding, then adds the quotes. Parsing looks the kind name up first,
 * strips the quotes and uses the resulting index to pick the decoder. The decoders set their
 * output only once the whole body has been read, so a failed parse leaves the caller's datum as it
 * was.
 */
#include "config/registry/reg_value_data.h"

#include <iterator>
#include <locale>
#include <sstream>
#include <type_traits>

#include "config/registry/reg_errors.h"
#include "core/text/base64.h"
#include "core/text/fixed_number.h"
#include "core/text/parse.h"

namespace {
// The source name this file raises its errors under.
constexpr const char* kSource = kRegEngineSource;
}  // namespace

namespace Common {
namespace {

// A name's position is its variant index, for writing and for reading. The check below compares
// counts only, so a swapped pair would compile and make stored values read as the wrong kind.
constexpr const char16_t* kKindNames[] = {u"TString", u"TMultiString", u"Tdword",
                                          u"Tqword",  u"TBinaryValue", u"TTypedBinaryValue"};
static_assert(std::size(kKindNames) == std::variant_size_v<RegValueData>);

Common::String ToBase64(const RegBinary& bytes) {
  // Every started group of 3 bytes takes 4 characters: 4 bytes give 4 * (6 / 3) = 8.
  Common::String out(4 * ((bytes.size() + 2) / 3), u'\0');
  char16_t* end =
      EncodeBase64(out.data(), bytes.data(), bytes.data() + bytes.size(), kBase64Alphabet, true);
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

bool FromBase64(const char16_t* begin, const char16_t* end, RegBinary& out) {
  const std::size_t n = static_cast<std::size_t>(end - begin);
  // Room for 3 bytes per 4 characters, with some to spare: 8 characters give 30 / 4 = 7 for at
  // most 6 bytes. Empty text still gets one byte, so data() is not null and an empty result stays
  // distinct from failure.
  RegBinary bytes((3 * n + 6) / 4);
  std::uint8_t* last = DecodeBase64(bytes.data(), begin, end, kBase64DecodeTable, true);
  if (last == nullptr) return false;
  bytes.resize(static_cast<std::size_t>(last - bytes.data()));
  out = std::move(bytes);
  return true;
}

template <typename Number>
Common::String ToDecimal(Number value) {
  const std::string digits = std::to_string(value);
  return Common::String(digits.begin(), digits.end());
}

// Stream extraction over the narrowed body; the whole body must be taken.
template <typename Number>
bool FromDecimal(const Common::String& body, Number& out) {
  std::string narrow(body.size(), '\0');
  for (std::size_t i = 0; i < body.size(); ++i) narrow[i] = static_cast<char>(body[i] & 0xFF);
  std::istringstream stream(narrow);
  // Keeps a global locale's digit grouping from being accepted.
  stream.imbue(std::locale::classic());
  Number value = 0;
  stream >> value;
  // Reaching the end proves that nothing is left over: "12x" stops at the x and is refused. An
  // empty body, or a number too large for the type such as 4294967296 for a Tdword, sets fail.
  if (stream.fail() || !stream.eof()) return false;
  out = value;
  return true;
}

Common::String JoinLines(const RegMultiString& lines) {
  Common::String body;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) body.push_back(u'\n');
    body += lines[i];
  }
  return body;
}

// "a\n\nb" gives a, an empty string and b; "\n" gives one empty string, since start then equals
// the size and the list is no longer empty.
RegMultiString SplitLines(const Common::String& body) {
  RegMultiString lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = body.find(u'\n', start);
    if (at == Common::String::npos) {
      // A line feed at the very end adds no empty string; an empty body gives one.
      if (start < body.size() || lines.empty()) lines.push_back(body.substr(start));
      return lines;
    }
    lines.push_back(body.substr(start, at - start));
    start = at + 1;
  }
}

bool ParseTyped(const Common::String& body, TypedBinaryValue& out) {
  // The first semicolon must come after exactly eight characters, so the type fits 32 bits and the
  // cast below loses nothing: "00000001;AQI=" reads as type 1 with the bytes 1 and 2.
  if (body.find(u';') != 8) return false;
  const Common::String hex = body.substr(0, 8);
  std::uint64_t type = 0;
  if (!ParseNumber(type, hex.c_str(), 16)) return false;
  TypedBinaryValue value;
  value.type = static_cast<std::uint32_t>(type);
  if (!FromBase64(body.data() + 9, body.data() + body.size(), value.data)) return false;
  out = std::move(value);
  return true;
}

// The text strictly between the first and the last double quote, when they differ.
Common::String BodyOf(const Common::String& raw) {
  const std::size_t first = raw.find(u'"');
  const std::size_t last = raw.rfind(u'"');
  if (first == Common::String::npos || first == last) return raw;
  // Quotes inside the body need no escape, because only the outermost two count: "a"b" yields a"b.
  return raw.substr(first + 1, last - first - 1);
}

int KindIndex(const Common::String& name) {
  for (std::size_t i = 0; i < std::size(kKindNames); ++i) {
    if (name == kKindNames[i]) return static_cast<int>(i);
  }
  return -1;
}

// The caller must rule out KindIndex's -1 first, since the default branch reads any unlisted index
// as typed binary. The assigned type selects the variant alternative, so the index of out matches
// kind.
bool ParseBody(int kind, const Common::String& body, RegValueData& out) {
  switch (kind) {
    case kRegString:
      out = body;
      return true;
    case kRegMultiString:
      out = SplitLines(body);
      return true;
    case kRegDword: {
      std::uint32_t v;
      if (!FromDecimal(body, v)) return false;
      out = v;
      return true;
    }
    case kRegQword: {
      std::uint64_t v;
      if (!FromDecimal(body, v)) return false;
      out = v;
      return true;
    }
    case kRegBinary: {
      RegBinary v;
      if (!FromBase64(body.data(), body.data() + body.size(), v)) return false;
      out = std::move(v);
      return true;
    }
    default: {
      TypedBinaryValue v;
      if (!ParseTyped(body, v)) return false;
      out = std::move(v);
      return true;
    }
  }
}

}  // namespace

const char16_t* RegValueKindName(std::size_t kind) {
  return kind < std::size(kKindNames) ? kKindNames[kind] : u"";
}

Common::String FormatRegValueBody(const RegValueData& data) {
  return std::visit(
      [](const auto& v) -> Common::String {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Common::String>) {
          return v;
        } else if constexpr (std::is_same_v<T, RegMultiString>) {
          return JoinLines(v);
        } else if constexpr (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>) {
          return ToDecimal(v);
        } else if constexpr (std::is_same_v<T, RegBinary>) {
          return ToBase64(v);
        } else {
          char16_t hex[9];
          FormatHexDword(hex, v.type, kFormatNul);
          return Common::String(hex) + u";" + ToBase64(v.data);
        }
      },
      data);
}

Common::String FormatRegValueText(const RegValueData& data) {
  Common::String text(1, u'"');
  text += FormatRegValueBody(data);
  text.push_back(u'"');
  return text;
}

Common::Error ParseRegValueText(const Common::String& kindName, const Common::String& text,
                                RegValueData& out) {
  const int kind = KindIndex(kindName);
  if (kind < 0) return MakeRegistryError(RegError::kInvalidValueType, MV_SITE("Deserialize"));
  RegValueData parsed;
  if (!ParseBody(kind, BodyOf(text), parsed)) {
    return MakeRegistryError(RegError::kReadValueFailed, MV_SITE("Deserialize"));
  }
  out = std::move(parsed);
  return Common::Error();
}

bool GetVariantString(const RegValueData& data, Common::String& out) {
  const Common::String* text = std::get_if<Common::String>(&data);
  if (text == nullptr) return false;
  out = *text;
  return true;
}

}  // namespace Common
