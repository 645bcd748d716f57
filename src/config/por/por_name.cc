/*
 * Keeps text_ aimed either at an outside literal or at the object's own owned_ buffer, and
 * comparing those pointers is how OwnsText tells the two apart. Copies, moves and assignments must
 * therefore aim text_ anew after owned_ changes, or it could point into another object's buffer.
 */
#include "config/por/por_name.h"

#include <cstring>
#include <utility>

namespace Por {

Name Name::Literal(const char* text) noexcept {
  Name name;
  name.text_ = text;
  // The + 1 takes in the terminating zero, as N does in the array form, so both hash alike.
  name.hash_ = HashName(text, std::strlen(text) + 1);
  return name;
}

// owned_ is declared first and so initialised first; text_ and hash_ read it here.
Name::Name(std::string text)
    : owned_(std::move(text)),
      text_(owned_.c_str()),
      hash_(owned_.empty() ? 0 : HashName(owned_.c_str(), owned_.size() + 1)) {}

Name::Name(std::string text, std::uint64_t hash)
    : owned_(std::move(text)), text_(owned_.c_str()), hash_(hash) {}

Name::Name(const Name& other) : text_(owned_.c_str()) { Assign(other); }

Name& Name::operator=(const Name& other) {
  if (this != &other) Assign(other);
  return *this;
}

// A moved std::string may keep its characters in the small buffer of the old object, so
// an owned text is pointed at anew.
Name::Name(Name&& other) noexcept : owned_(), text_(owned_.c_str()), hash_(other.hash_) {
  if (other.OwnsText()) {
    owned_ = std::move(other.owned_);
    text_ = owned_.c_str();
  } else {
    text_ = other.text_;
  }
  // The source becomes the empty name with hash 0, aimed at its own buffer again.
  other.owned_.clear();
  other.text_ = other.owned_.c_str();
  other.hash_ = 0;
}

Name& Name::operator=(Name&& other) noexcept {
  if (this == &other) return *this;
  hash_ = other.hash_;
  if (other.OwnsText()) {
    owned_ = std::move(other.owned_);
    text_ = owned_.c_str();
  } else {
    owned_.clear();
    text_ = other.text_;
  }
  other.owned_.clear();
  other.text_ = other.owned_.c_str();
  other.hash_ = 0;
  return *this;
}

void Name::Assign(const Name& other) {
  hash_ = other.hash_;
  if (other.OwnsText()) {
    owned_ = other.owned_;
    text_ = owned_.c_str();
  } else {
    owned_.clear();
    text_ = other.text_;
  }
}

int CompareNames(const Name& a, const Name& b) noexcept { return std::strcmp(a.Text(), b.Text()); }

}  // namespace Por
