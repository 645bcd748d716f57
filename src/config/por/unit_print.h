// The text dump of a unit tree for diagnostics: one line per node (its name, its kind in
// parentheses and its value), the node's traits in brackets below it and its children
// indented by two spaces. Names and texts are written as UTF-8.
//
//   Por::Util::PrintUnit(unit, "", std::cout, true);
//   // Root (Composite)
//   //   a (s) = -5
#pragma once

#include <ostream>
#include <string>

#include "config/por/por_view.h"
#include "core/text/common_string.h"

namespace Por::Util {

// One node to print: the unit, its traits (null when it has none), its display name, the
// indent and the prefix written before the name, and whether lines end.
struct NodePrint {
  const View::Unit& unit;
  const View::Traits* traits;
  Common::String name;
  std::string indent;
  std::string prefix;
  bool newline;
  std::ostream& out;
};

// The unit as a node named "Root" with an empty prefix.
void PrintUnit(const View::Unit& unit, const std::string& indent, std::ostream& out, bool newline);
void PrintValue(const NodePrint& node);
// Each trait as "[name (kind) = value]" at the indent; nothing for no trait set.
void PrintTraits(const View::Traits* traits, const std::string& indent, std::ostream& out,
                 bool newline);

}  // namespace Por::Util
