#include "files/xml/xml_reader.h"

#include <vector>

#include "files/xml/binary_xml.h"
#include "files/xml/xml_io_impl.h"
#include "files/xml/xml_scanner_impl.h"

namespace {

using Token = XmlScanner::Token;

// Builds the tree from the scanner's tokens. The scanner reads one token
// ahead: the token after an element's end is scanned under that element's
// preserve flag before the parent's flag is restored.
class TreeBuilder {
 public:
  TreeBuilder(XmlScanner& scanner, std::unique_ptr<XmlTag>& root)
      : scanner_(scanner), root_(root) {}

  // From the first token to the end of the document.
  bool Build(Token token);

 private:
  struct Open {
    XmlTag* tag;
    bool preserve;
  };
  bool Attributes(Token& token);
  void CloseTop(Token& token);

  XmlScanner& scanner_;
  std::unique_ptr<XmlTag>& root_;
  std::vector<Open> open_;
};

bool TreeBuilder::Attributes(Token& token) {
  Open& top = open_.back();
  while (token == Token::kAttrName) {
    std::string name = scanner_.Name();
    if (top.tag->Attributes.count(name) != 0) return false;
    if (scanner_.Next() != Token::kValueStart) return false;
    Common::String value;
    while ((token = scanner_.Next()) == Token::kData) value += scanner_.Data();
    if (name == "xml:space" && value == u"preserve") {
      top.preserve = true;
      scanner_.SetPreserve(true);
    }
    top.tag->Attributes.emplace(std::move(name), std::move(value));
  }
  return true;
}

// The top element is complete; token becomes the one after its end. Only
// white space and skipped constructs may follow the root, so white space there
// is folded even when the root preserves it (every saved document ends in a
// line break).
void TreeBuilder::CloseTop(Token& token) {
  if (open_.size() == 1) scanner_.SetPreserve(false);
  token = scanner_.Next();
  open_.pop_back();
  if (!open_.empty()) scanner_.SetPreserve(open_.back().preserve);
}

bool TreeBuilder::Build(Token token) {
  if (token != Token::kStartName) return false;
  root_ = std::make_unique<XmlTag>(scanner_.Name());
  open_.push_back({root_.get(), false});
  token = scanner_.Next();
  bool inStartTag = true;
  while (!open_.empty()) {
    if (inStartTag) {
      if (!Attributes(token)) return false;
      if (token == Token::kEmptyEnd) {
        CloseTop(token);
      } else if (token == Token::kStartEnd) {
        token = scanner_.Next();
      } else {
        return false;
      }
      inStartTag = false;
      continue;
    }
    Open& top = open_.back();
    if (token == Token::kData) {
      top.tag->Text.back() += scanner_.Data();
      token = scanner_.Next();
    } else if (token == Token::kStartName) {
      if (open_.size() >= XmlIo::kMaxDepth) return false;
      auto* child = new XmlTag(scanner_.Name());
      top.tag->InsertChild(top.tag->Text.size(), child);
      open_.push_back({child, top.preserve});
      token = scanner_.Next();
      inStartTag = true;
    } else if (token == Token::kEndName) {
      if (scanner_.Name() != top.tag->Name) return false;
      if (scanner_.Next() != Token::kStartEnd) return false;
      CloseTop(token);
    } else {
      return false;
    }
  }
  return token == Token::kEnd;
}

}  // namespace

bool LoadXml(std::unique_ptr<XmlTag>& root, i_file& file, std::int32_t& line,
             std::int32_t& column) {
  root.reset();
  XmlScanner scanner(file);
  const Token first = scanner.Next();
  bool ok = false;
  if (first == Token::kBinaryMagic) {
    binary_reader events(root);
    ok = ReadBinaryXml(events, file) && root != nullptr;
  } else {
    ok = TreeBuilder(scanner, root).Build(first) && !file.Failed();
  }
  line = scanner.Line();
  column = scanner.Column();
  return ok;
}
