// NarrowCopy: a heap copy of UTF-16 text cut to 8 bits per unit, with no
// conversion. The decimal parsers narrow their input with it, since digits,
// signs and spaces are all ASCII.
//
//   std::unique_ptr<char[]> s = NarrowCopy(u"42");   // "42"
#pragma once

#include <memory>

std::unique_ptr<char[]> NarrowCopy(const char16_t* text);
