// Parses and writes a 10 MB registry-like document with our XML reader and
// writer and with libxml2 (a peer used only here), both in memory, and prints
// the times and their ratio. Best of several rounds; run it by hand:
//   build/bench/xml_bench [megabytes] [rounds]
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "files/xml/xml_reader.h"
#include "files/xml/xml_writer.h"

namespace {

// Builds one synthetic registry document, then times parsing and writing it with both libraries,
// starting from the same bytes. MakeRegistry makes the tree and SaveXml turns it into the text
// that both parsers read; input and output stay in memory, so no disk time is included. Parsing
// has to come before writing, since each writer works on the tree its own parser left from the
// last round. MemoryInput refers to the caller's string without copying it, so the string must
// outlive it.
class MemoryInput final : public i_file {
 public:
  explicit MemoryInput(const std::string& data) : data_(data) {}
  void Read(void* buffer, std::uint64_t size, std::uint64_t& done) override {
    // Clamped to what is left: a request for 4096 bytes with 100 left gives 100, and the next one
    // gives 0, the end of the data.
    done = std::min<std::uint64_t>(size, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, done);
    position_ += done;
  }

 private:
  const std::string& data_;
  std::size_t position_ = 0;
};

class MemoryOutput final : public o_file {
 public:
  void Write(const void* buffer, std::uint64_t size, std::uint64_t& done) override {
    bytes.append(static_cast<const char*>(buffer), size);
    done = size;
  }
  std::string bytes;
};

// Keys nested three deep, each with string, number and multi-line values,
// like the product's registry files.
std::unique_ptr<XmlTag> MakeRegistry(std::size_t megabytes) {
  auto root = std::make_unique<XmlTag>("registry");
  root->SetAttribute("version", u"2");
  auto add = [](XmlTag* parent, const char* name) {
    auto* tag = new XmlTag(name);
    parent->InsertChild(parent->Text.size(), tag);
    return tag;
  };
  std::size_t bytes = 0;
  // The size is an estimate, checked once per product of 20 keys, or 6,520 bytes: for 10 megabytes
  // the loop stops after 1,534 products.
  for (int i = 0; bytes < megabytes * 1000000; ++i) {
    XmlTag* product = add(root.get(), "key");
    product->SetAttribute("name", u"Product" + Common::String(1, u'A' + i % 26));
    for (int j = 0; j < 20; ++j) {
      XmlTag* key = add(product, "key");
      key->SetAttribute("name", u"Settings \u00E9t\u00E9 " + Common::String(1, u'0' + j % 10));
      XmlTag* path = add(key, "value");
      path->SetAttribute("name", u"InstallPath");
      path->SetAttribute("type", u"string");
      // The ampersand and angle brackets make the writers escape and the readers decode. Text[0]
      // is assigned without being added, so a new tag must already hold one text piece.
      path->Text[0] = u"/opt/tolvane/agent & <tools> \"quoted\"";
      XmlTag* count = add(key, "value");
      count->SetAttribute("name", u"Count");
      count->SetAttribute("type", u"dword");
      count->Text[0] = u"4294967295";
      XmlTag* lines = add(key, "value");
      lines->SetAttribute("name", u"Servers");
      lines->SetAttribute("type", u"multi");
      lines->Text[0] = u"alpha.example\nbeta.example\ngamma.example";
      add(key, "value")->SetAttribute("name", u"Empty");
      bytes += 326;  // about what one key takes in the indented form
    }
  }
  return root;
}

double BestSeconds(int rounds, const std::function<void()>& run) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // The fastest round counts, since interruptions by the system can only lengthen a round.
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

  MemoryOutput generated;
  SaveXml(MakeRegistry(megabytes), generated, kXmlIndent | kXmlByteOrderMark);
  const std::string& document = generated.bytes;
  // Speeds use the real size of the document, as the megabytes argument only steers the estimate
  // in MakeRegistry.
  const double mb = static_cast<double>(document.size()) / 1e6;

  std::unique_ptr<XmlTag> ours;
  const double oursParse = BestSeconds(rounds, [&] {
    MemoryInput in(document);
    std::int32_t line = 0, column = 0;
    if (!LoadXml(ours, in, line, column)) {
      std::fprintf(stderr, "our reader failed at %d:%d\n", line, column);
      std::exit(1);
    }
  });
  const double oursWrite = BestSeconds(rounds, [&] {
    MemoryOutput out;
    SaveXml(ours, out, kXmlIndent | kXmlByteOrderMark);
  });

  xmlDocPtr doc = nullptr;
  const double peerParse = BestSeconds(rounds, [&] {
    // From the second round on, freeing the previous document is part of the timed step; the last
    // document is kept for the write test.
    if (doc != nullptr) xmlFreeDoc(doc);
    // NOBLANKS drops the indentation between tags, so that the formatted dump below can indent
    // afresh. The size is passed as an int, which limits the document to less than 2 GB.
    doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, "UTF-8",
                        XML_PARSE_NOBLANKS | XML_PARSE_NONET);
    if (doc == nullptr) {
      std::fprintf(stderr, "libxml2 failed to parse the document\n");
      std::exit(1);
    }
  });
  const double peerWrite = BestSeconds(rounds, [&] {
    xmlChar* text = nullptr;
    int size = 0;
    // libxml2 allocates the buffer and the caller frees it, both inside the timed step, just as
    // MemoryOutput grows and frees its string in ours.
    xmlDocDumpFormatMemoryEnc(doc, &text, &size, "UTF-8", 1);
    xmlFree(text);
  });
  xmlFreeDoc(doc);
  xmlCleanupParser();

  std::printf("document: %.1f MB, best of %d rounds\n", mb, rounds);
  // A ratio below 1 means ours was faster: 0.05 s against 0.10 s prints 0.50.
  std::printf(
      "parse: ours %.3f s (%.0f MB/s), libxml2 %.3f s (%.0f MB/s), ratio ours/libxml2 %.2f\n",
      oursParse, mb / oursParse, peerParse, mb / peerParse, oursParse / peerParse);
  std::printf(
      "write: ours %.3f s (%.0f MB/s), libxml2 %.3f s (%.0f MB/s), ratio ours/libxml2 %.2f\n",
      oursWrite, mb / oursWrite, peerWrite, mb / peerWrite, oursWrite / peerWrite);
  return 0;
}
