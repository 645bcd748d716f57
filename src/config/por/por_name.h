// Por::Name keys the properties, traits and pattern names of the value library: a narrow
// text (a literal it points at, or a text it owns) and a 64-bit hash of it. Names are
// compared by their texts only, bytewise as zero-terminated strings; the hash travels
// along for implementations that want it.
//
//   const Por::Name kFirst("first");               // literal: hashes "first" and its zero
//   Por::Name owned(std::string("second"));        // owns its text
//   bool same = Por::NameLess{}(kFirst, owned);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Por {

// h = h ^ ((h << 6) + (h >> 2) + 0x9E3779B9 + byte) over the bytes, from h = 0. Callers
// pass the length with the terminating zero for literals.
constexpr std::uint64_t HashName(const char* text, std::size_t length) {
  std::uint64_t h = 0;
  for (std::size_t i = 0; i < length; ++i) {
    h ^= (h << 6) + (h >> 2) + 0x9E3779B9u + static_cast<unsigned char>(text[i]);
  }
  return h;
}

class Name {
 public:
  // The empty name: an empty owned text and hash 0.
  Name() noexcept : text_(owned_.c_str()) {}
  // A literal: the text is not copied and must outlive the name.
  template <std::size_t N>
  Name(const char (&literal)[N]) noexcept : text_(literal), hash_(HashName(literal, N)) {}
  // A literal given by pointer (the same hash as the array form).
  static Name Literal(const char* text) noexcept;
  // An owned text, hashed like a literal of the same bytes; an empty one has hash 0.
  explicit Name(std::string text);
  // An owned text with the hash given.
  Name(std::string text, std::uint64_t hash);

  // A copy owns a copy of the text when this name owns its text, else it shares the
  // literal.
  Name(const Name& other);
  Name& operator=(const Name& other);
  Name(Name&& other) noexcept;
  Name& operator=(Name&& other) noexcept;
  ~Name() = default;

  const char* Text() const noexcept { return text_; }
  std::uint64_t Hash() const noexcept { return hash_; }
  bool OwnsText() const noexcept { return text_ == owned_.c_str(); }
  bool Empty() const noexcept { return text_[0] == '\0'; }

 private:
  void Assign(const Name& other);

  std::string owned_;
  const char* text_;
  std::uint64_t hash_ = 0;
};

// strcmp of the two texts: negative, zero or positive.
int CompareNames(const Name& a, const Name& b) noexcept;
inline bool operator==(const Name& a, const Name& b) noexcept { return CompareNames(a, b) == 0; }

// The order of every map and sorted set keyed by names.
struct NameLess {
  bool operator()(const Name& a, const Name& b) const noexcept { return CompareNames(a, b) < 0; }
};

}  // namespace Por
