// Fuzz target of the text XML reader. Besides crash-freedom it checks that
// whatever the reader accepts, the writer turns into text the reader accepts
// again, and (outside preserved white space, which the indented layout adds
// to) that saving the reloaded tree gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "files/xml/xml_reader.h"
#include "files/xml/xml_writer.h"
#include "memory_files.h"

namespace {

bool HasPreserve(const XmlTag& tag) {
  if (tag.Attributes.count("xml:space") != 0) return true;
  for (const XmlTag* child : tag.Children) {
    if (HasPreserve(*child)) return true;
  }
  return false;
}

std::string Save(const XmlTag& root, unsigned flags) {
  FuzzOutput out;
  SaveXml(&root, out, flags);
  if (out.Failed()) std::abort();
  return out.bytes;
}

void CheckRoundTrip(const XmlTag& root, unsigned flags) {
  const std::string first = Save(root, flags);
  FuzzInput in(first.data(), first.size());
  std::unique_ptr<XmlTag> again;
  std::int32_t line = 0, column = 0;
  if (!LoadXml(again, in, line, column)) std::abort();
  if (!HasPreserve(root) && Save(*again, flags) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  std::unique_ptr<XmlTag> root;
  std::int32_t line = 0, column = 0;
  if (!LoadXml(root, in, line, column) || root == nullptr) return 0;
  if (size >= 4 && std::memcmp(data, "BXML", 4) == 0) return 0;  // the binary target's part
  CheckRoundTrip(*root, kXmlIndent | kXmlByteOrderMark);
  CheckRoundTrip(*root, 0);
  return 0;
}
