// The setup program's option table as data: 52 options and, last, popt's help table.
// The parser builds its popt table from it, the pre-scan and the masking read which
// options take a value, and the help output shows the descriptions.
//
//   const OptionDef* def = FindLongOption("password");     // kind Text, short 'w'
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "core/catalogue/catalogue.h"
#include "run/options/setup_options.h"

enum class OptionKind { Flag, Text, Integer, HelpTable };

struct OptionDef {
  const char* longName;  // without the leading "--"; null for the help table
  char shortName;        // 0 when none
  OptionKind kind;
  bool hidden;
  MessageId catalogueText;  // 0: the description is fixedText
  const char* fixedText;
  int SetupOptions::*number = nullptr;       // Flag and Integer targets
  TextOption SetupOptions::*text = nullptr;  // Text targets
  bool secret = false;                       // its value is masked before logging
};

inline constexpr std::size_t kOptionTableSize = 53;
std::span<const OptionDef> OptionTable();

// Lookups over the options (the help table excluded); null when there is none.
const OptionDef* FindLongOption(std::string_view name);
const OptionDef* FindShortOption(char name);

inline bool TakesValue(const OptionDef& def) {
  return def.kind == OptionKind::Text || def.kind == OptionKind::Integer;
}
