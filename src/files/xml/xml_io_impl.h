// Pieces shared by the XML readers and writers: the depth bound and the
// buffered output every XML write goes through. Internal to src/files/xml.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "files/iface/file.h"

namespace XmlIo {

// Deepest element nesting the readers accept: far above any real document, low
// enough that recursive walks over a loaded tree cannot exhaust the stack.
inline constexpr std::size_t kMaxDepth = 1000;

// Collects output and hands it to the file in large pieces through WriteExact:
// a short write on a file without an error of its own stores 0x40004 "The disk
// is full."; later pieces are still handed over (a file in error moves none).
class OutputBuffer {
 public:
  explicit OutputBuffer(o_file& file) : file_(file) {}
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer() { Drain(); }

  // Direct access for appending; call Mark() after a piece is complete.
  std::string& Bytes() { return bytes_; }
  void Mark() {
    if (bytes_.size() >= kChunk) Drain();
  }
  void Drain() {
    if (!bytes_.empty()) WriteExact(file_, bytes_.data(), bytes_.size());
    bytes_.clear();
  }
  o_file& File() { return file_; }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  o_file& file_;
  std::string bytes_;
};

}  // namespace XmlIo
