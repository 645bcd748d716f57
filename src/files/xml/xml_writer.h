// SaveXml: writes an XmlTag tree to an output file as UTF-8 text XML (indented
// or compact) or in the binary form. The layout is chosen so that LoadXml,
// which folds white space, gives back the same texts wherever folding allows:
// spaces at the edges of a text and every second space of a run are written as
// character references, multi-line texts as CDATA sections.
//
//   SaveXml(root, file, kXmlIndent | kXmlByteOrderMark);   // what every caller uses
//   if (file.Failed()) ...                                  // e.g. 0x40004 "The disk is full."
#pragma once

#include <memory>

#include "files/iface/file.h"
#include "files/xml/xml_tag.h"

inline constexpr unsigned kXmlIndent = 1;         // line breaks and TAB indentation
inline constexpr unsigned kXmlByteOrderMark = 2;  // start with EF BB BF
inline constexpr unsigned kXmlNoDeclaration = 4;  // leave out <?xml ... ?>
inline constexpr unsigned kXmlBinary = 8;         // the binary form; the other bits are ignored

// Nothing is written (and the file is not flushed) for a null root. Failures
// are left in the file's last error; nothing is thrown.
void SaveXml(const XmlTag* root, o_file& file, unsigned flags);
inline void SaveXml(const std::unique_ptr<XmlTag>& root, o_file& file, unsigned flags) {
  SaveXml(root.get(), file, flags);
}
