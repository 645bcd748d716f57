// LoadXml: reads one XML document (UTF-8 text, or the binary form recognised by
// its "BXML" magic) from an input file into a new XmlTag tree. A small strict
// dialect: elements, attributes, character data, the five predefined entities,
// character references and CDATA; declarations, processing instructions,
// comments and a document type without internal subset are skipped. White
// space is folded unless xml:space="preserve" is in force.
//
//   std::unique_ptr<XmlTag> root;
//   std::int32_t line = 0, column = 0;
//   if (!LoadXml(root, file, line, column)) report("error in line %i, column %i", line, column);
#pragma once

#include <cstdint>
#include <memory>

#include "files/iface/file.h"
#include "files/xml/xml_tag.h"

// Deletes any tree in root first. On failure root keeps the partial tree (the
// caller deletes it). line and column (both 1-based) are set in every case, to
// the start of the last token scanned. Nothing is thrown; a read error that the
// file keeps makes the load fail. Nesting deeper than 1000 elements fails at
// the start tag that goes too deep.
bool LoadXml(std::unique_ptr<XmlTag>& root, i_file& file, std::int32_t& line, std::int32_t& column);
