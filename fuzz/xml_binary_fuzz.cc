// Fuzz target of the binary XML reader: the input follows the "BXML" magic.
// Whatever the reader accepts must come back from its own binary form, and that form
// must be a fixed point: written again, the same bytes. (The first writing may already
// differ from the tree read: a text holding a NUL unit, which an overlong UTF-8 sequence
// decodes to, is written up to that unit.)
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "files/xml/binary_xml.h"
#include "files/xml/xml_reader.h"
#include "files/xml/xml_writer.h"
#include "memory_files.h"

namespace {

bool SameTree(const XmlTag& a, const XmlTag& b) {
  if (a.Name != b.Name || a.Attributes != b.Attributes || a.Text != b.Text ||
      a.Children.size() != b.Children.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.Children.size(); ++i) {
    if (!SameTree(*a.Children[i], *b.Children[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string document = "BXML";
  document.append(reinterpret_cast<const char*>(data), size);
  FuzzInput in(document.data(), document.size());
  std::unique_ptr<XmlTag> root;
  std::int32_t line = 0, column = 0;
  if (!LoadXml(root, in, line, column) || root == nullptr) return 0;

  FuzzOutput binary;
  if (!WriteBinaryXml(*root, binary)) return 0;  // more than 255 attributes
  FuzzInput again(binary.bytes.data(), binary.bytes.size());
  std::unique_ptr<XmlTag> copy;
  if (!LoadXml(copy, again, line, column) || copy == nullptr) std::abort();
  FuzzOutput second;
  if (!WriteBinaryXml(*copy, second) || second.bytes != binary.bytes) std::abort();
  FuzzInput third(second.bytes.data(), second.bytes.size());
  std::unique_ptr<XmlTag> last;
  if (!LoadXml(last, third, line, column) || last == nullptr || !SameTree(*copy, *last)) {
    std::abort();
  }

  FuzzOutput text;
  SaveXml(root, text, kXmlIndent | kXmlByteOrderMark);
  return 0;
}
