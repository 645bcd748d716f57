// NarrowCopy: a heap copy of UTF-16 text cut to 8 bits per unit, with no
// conversion. The decimal parsers narrow their input with it, since digits,
// signs and spaces are all ASCII.
//
//   std::unique_ptr<char[]> s = NarrowCopy(u"42");   // "42"
//   std::string name = NarrowString(u"dkms");          // package names are ASCII too
#pragma once

#include <memory>
#include <string>

std::unique_ptr<char[]> NarrowCopy(const char16_t* text);
// The same as a string; empty for null.
std::string NarrowString(const char16_t* text);
