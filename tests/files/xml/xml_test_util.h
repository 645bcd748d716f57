// Helpers of the XML tests: load from a string, save to a string, and a compact
// dump of a tree (name, [attributes], then texts and children in order) that
// tables can state in one line, e.g. r[a=1]("x" c("") "y").
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "files/xml/xml_reader.h"
#include "files/xml/xml_writer.h"
#include "memory_test_file.h"

struct LoadResult {
  bool ok = false;
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::unique_ptr<XmlTag> root;
};

inline LoadResult LoadString(const std::string& document, std::uint64_t readPiece = ~0ull) {
  MemoryTestFile file(document);
  file.readPiece_ = readPiece;
  LoadResult result;
  result.ok = LoadXml(result.root, file, result.line, result.column);
  return result;
}

inline std::string SaveString(const XmlTag& root, unsigned flags) {
  MemoryTestFile file;
  SaveXml(&root, file, flags);
  return file.written_;
}

// ASCII form of a text: \r \n \t escaped, other units outside ASCII as \u{hex}.
inline std::string Visible(const Common::String& text) {
  std::string out;
  for (char16_t u : text) {
    if (u == u'\r') {
      out += "\\r";
    } else if (u == u'\n') {
      out += "\\n";
    } else if (u == u'\t') {
      out += "\\t";
    } else if (u >= 0x20 && u < 0x7F) {
      out += static_cast<char>(u);
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(u));
      out += hex;
    }
  }
  return out;
}

inline std::string Dump(const XmlTag& tag) {
  std::string out = tag.Name;
  if (!tag.Attributes.empty()) {
    out += '[';
    bool first = true;
    for (const auto& [name, value] : tag.Attributes) {
      if (!first) out += ',';
      first = false;
      out += name + "=" + Visible(value);
    }
    out += ']';
  }
  out += "(";
  for (std::size_t i = 0; i < tag.Text.size(); ++i) {
    if (i > 0) out += " " + Dump(*tag.Children[i - 1]) + " ";
    out += "\"" + Visible(tag.Text[i]) + "\"";
  }
  return out + ")";
}
