/*
 * Turns an element tree into UTF-8 text, or hands it to the binary writer. SaveXml writes the
 * prologue and starts TextWriter::Element at the root; Element and Content then call each other
 * down the tree, so nesting depth costs stack. All text output collects in one OutputBuffer. The
 * level argument carries the layout: -1 for compact all the way down, otherwise the depth,
 * starting at 0.
 */
#include "files/xml/xml_writer.h"

#include <cstdio>
#include <string_view>

#include "files/xml/binary_xml.h"
#include "files/xml/xml_io_impl.h"

namespace {

using Text = std::u16string_view;

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }
bool IsNonCharacter(char16_t u) { return u == 0xFFFE || u == 0xFFFF; }
// The size test comes before t[i + 1] is read, so a high surrogate at the end counts as unpaired.
bool PairAt(Text t, std::size_t i) { return IsHigh(t[i]) && i + 1 < t.size() && IsLow(t[i + 1]); }

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

char32_t PairValue(Text t, std::size_t i) {
  // Valid just where PairAt holds. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  return 0x10000 + ((static_cast<char32_t>(t[i]) - 0xD800) << 10) + (t[i + 1] - 0xDC00);
}

void AppendReference(std::string& out, unsigned value) {
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "&#%u;", value);
  out.append(digits, static_cast<std::size_t>(n));
}

// Multi-line texts without anything a CDATA section cannot carry.
bool SuitsCdata(Text t) {
  if (t.empty() || t.find(u'\n') == Text::npos) return false;
  if (t.find(u"]]>") != Text::npos) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char16_t u = t[i];
    // References are not recognised inside CDATA, so a character that needs one, such as CR, sends
    // the text to the escaping path.
    if ((u < 0x20 && u != u'\t' && u != u'\n') || IsNonCharacter(u)) return false;
    if (IsSurrogate(u)) {
      if (!PairAt(t, i)) return false;
      ++i;
    }
  }
  return true;
}

void AppendCdata(std::string& out, Text t) {
  out.append("<![CDATA[");
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == u'\n') {
      out.append("\r\n");
    } else if (PairAt(t, i)) {
      // PairValue gets the old i, and the increment skips the low half.
      AppendUtf8(out, PairValue(t, i++));
    } else {
      AppendUtf8(out, t[i]);
    }
  }
  out.append("]]>");
}

// Escapes a text so that the reader's white-space folding gives it back.
void AppendEscaped(std::string& out, Text t, bool attribute) {
  if (!attribute && SuitsCdata(t)) return AppendCdata(out, t);
  // Starting as true makes a leading space a reference, since a literal one would fold away at the
  // edge.
  bool lastWasLiteralSpace = true;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char16_t u = t[i];
    if (u > 0x20 && u < 0x7F && u != u'<' && u != u'&' && !(attribute && u == u'"')) {
      out.push_back(static_cast<char>(u));
      lastWasLiteralSpace = false;
      continue;
    }
    if (u == u' ') {
      // A literal space is written only when another character follows and no literal space came
      // just before. Three spaces between a and b become "a &#32; b", because the reference resets
      // the flag.
      if (!lastWasLiteralSpace && i + 1 < t.size()) {
        out.push_back(' ');
        lastWasLiteralSpace = true;
        continue;
      }
      out.append("&#32;");
    } else if (PairAt(t, i)) {
      AppendUtf8(out, PairValue(t, i++));
    } else if (u < 0x20 || IsSurrogate(u) || IsNonCharacter(u)) {
      AppendReference(out, u);
    } else if (u == u'<') {
      out.append("&lt;");
    } else if (u == u'&') {
      out.append("&amp;");
    } else if (u == u'"' && attribute) {
      out.append("&quot;");
    } else {
      AppendUtf8(out, u);
    }
    lastWasLiteralSpace = false;
  }
}

// Comment text: "--" is broken by a zero-width space, unpaired surrogates and
// non-characters become U+FFFD.
void AppendCommentText(std::string& out, Text t) {
  bool lastWasDash = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char16_t u = t[i];
    if (u == u'\n') {
      out.append("\r\n");
    } else if (u == u'-' && lastWasDash) {
      // Three dashes become dash, U+200B, dash, U+200B, dash, as the flag stays set after each
      // dash.
      out.append("\xE2\x80\x8B-");
    } else if (PairAt(t, i)) {
      AppendUtf8(out, PairValue(t, i++));
    } else if (IsSurrogate(u) || IsNonCharacter(u)) {
      out.append("\xEF\xBF\xBD");
    } else {
      AppendUtf8(out, u);
    }
    lastWasDash = u == u'-';
  }
}

class TextWriter {
 public:
  explicit TextWriter(o_file& file) : out_(file) {}
  XmlIo::OutputBuffer& Out() { return out_; }

  // Level -1: compact, no line breaks of its own.
  void Element(const XmlTag& tag, int level);

 private:
  void NewLine(int tabs) {
    out_.Bytes().append("\r\n");
    out_.Bytes().append(static_cast<std::size_t>(tabs > 0 ? tabs : 0), '\t');
  }
  void Content(const XmlTag& tag, int level);

  XmlIo::OutputBuffer out_;
};

void TextWriter::Element(const XmlTag& tag, int level) {
  std::string& b = out_.Bytes();
  b.push_back('<');
  b.append(tag.Name);
  if (tag.Name == "!--") {
    b.push_back(' ');
    if (!tag.Text.empty()) AppendCommentText(b, tag.Text[0]);
    // The space keeps a final dash of the text from running into the closing dashes.
    b.append(" -->");
    out_.Mark();
    return;
  }
  for (const auto& [name, value] : tag.Attributes) {
    b.push_back(' ');
    b.append(name);
    b.append("=\"");
    AppendEscaped(b, value, true);
    b.push_back('"');
  }
  // The root at level 0 takes the long form even without children, so an empty indented root gets
  // separate start and end tags. Leaf text stays on the line of its tag, with no layout space
  // around it.
  if (level != 0 && tag.Children.empty()) {
    const bool hasText = !tag.Text.empty() && !tag.Text[0].empty();
    if (hasText) {
      b.push_back('>');
      AppendEscaped(b, tag.Text[0], false);
      b.append("</").append(tag.Name).push_back('>');
    } else {
      b.append(level >= 0 ? " />" : "/>");
    }
    out_.Mark();
    return;
  }
  b.push_back('>');
  Content(tag, level);
  std::string& e = out_.Bytes();
  // At level 0 and above Content ends with a line break, so the end tag starts a new line and
  // needs its own tabs.
  if (level > 0) e.append(static_cast<std::size_t>(level), '\t');
  e.append("</").append(tag.Name).push_back('>');
  out_.Mark();
}

// The texts and children of a non-leaf element. A space removed at the edge of
// a text next to a child is replaced by a line break, which the reader turns
// back into one space.
void TextWriter::Content(const XmlTag& tag, int level) {
  const std::size_t n = tag.Children.size();
  const int inner = level >= 0 ? level + 1 : 0;
  for (std::size_t i = 0; i <= n; ++i) {
    // A missing text counts as empty, so a tree with too few texts still writes all its children.
    Text t = i < tag.Text.size() ? Text(tag.Text[i]) : Text();
    const bool childFollows = i < n;
    bool nl = level >= 0;
    enum { kText, kBreak, kChild } step = kText;
    if (childFollows) {
      if (t.empty()) {
        step = level < 0 ? kChild : kBreak;
      } else if (t.back() == u' ') {
        // The break written after the text stands in for this space, in compact form too, which is
        // why nl is set below.
        t.remove_suffix(1);
        if (t.empty()) {
          step = kBreak;
        } else {
          nl = true;
        }
      }
    } else if (t.empty()) {
      if (level < 0) break;
      step = kBreak;
    }
    if (step == kText) {
      // At least two characters are required so that the space is not the whole text. At level 0 a
      // middle text " and " loses both edge spaces and comes out as line break, tab, "and", line
      // break, tab, child.
      if (i > 0 && t.size() >= 2 && t.front() == u' ') {
        t.remove_prefix(1);
        NewLine(inner);
      } else if (level >= 0) {
        NewLine(inner);
      }
      AppendEscaped(out_.Bytes(), t, false);
      if (nl) {
        step = kBreak;
      } else if (!childFollows) {
        break;
      } else {
        step = kChild;
      }
    }
    if (step == kBreak) {
      out_.Bytes().append("\r\n");
      // After the last text just the break is written; Element adds the indentation of the end
      // tag.
      if (!childFollows) break;
      out_.Bytes().append(static_cast<std::size_t>(inner), '\t');
    }
    out_.Mark();
    Element(*tag.Children[i], level >= 0 ? level + 1 : -1);
  }
}

}  // namespace

void SaveXml(const XmlTag* root, o_file& file, unsigned flags) {
  if (root == nullptr) return;
  if (flags & kXmlBinary) {
    WriteBinaryXml(*root, file);
  } else {
    TextWriter writer(file);
    std::string& b = writer.Out().Bytes();
    if (flags & kXmlByteOrderMark) b.append("\xEF\xBB\xBF");
    if (!(flags & kXmlNoDeclaration)) b.append("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n");
    writer.Element(*root, (flags & kXmlIndent) ? 0 : -1);
    writer.Out().Bytes().append("\r\n");
    writer.Out().Drain();
  }
  file.Flush();
}
