// Name comparison and path splitting of the registry engine. Names match without regard
// to case, folded the same way on every machine: the upper case of the root locale, so
// that a Turkish or any other user locale cannot make "Policies" and "POLICIES" differ.
//
//   NamesEqualIgnoreCase(u"Global", u"GLOBAL");              // true under any locale
//   auto [head, rest] = SplitFirstPathComponent(u"a\\b", u'\\');   // "a", "b"
#pragma once

#include <utility>

#include "core/text/common_string.h"

namespace Common::Registry {

// Upper case of the root locale (full mapping: one character may become several).
Common::String FoldName(const Common::String& name);

bool NamesEqualIgnoreCase(const Common::String& a, const Common::String& b);

// Text before the first separator and text after it; without one, the whole path and "".
std::pair<Common::String, Common::String> SplitFirstPathComponent(const Common::String& path,
                                                                  char16_t separator);

}  // namespace Common::Registry
