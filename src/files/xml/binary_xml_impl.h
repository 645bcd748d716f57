// The format readers behind ReadBinaryXml: xml_reader_core reads varints,
// counted strings and name references from a buffered input file and keeps the
// name dictionary; one subclass per format version parses elements.
// Internal to src/files/xml (tests include it for the varint reader).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "files/xml/binary_xml.h"

class xml_reader_core {
 public:
  xml_reader_core(i_file& file, xml_reader_interface& events) : file_(file), events_(events) {}
  xml_reader_core(const xml_reader_core&) = delete;
  xml_reader_core& operator=(const xml_reader_core&) = delete;
  virtual ~xml_reader_core() = default;

  // Reads one element with its content; false when none was read or the file
  // went into error.
  virtual bool ParseElement() = 0;

  // At most five bytes; a longer varint marks the file corrupted. Each reader
  // returns false once the file holds an error and then reads nothing more.
  bool ReadVarint(std::uint32_t& value);
  bool ReadByte(std::uint8_t& value);
  // Exactly `length` bytes; memory grows only with the bytes that arrive.
  bool ReadBytes(std::string& out, std::uint32_t length);
  bool ReadCountedString(Common::String& out);
  // A name reference; with zeroEnds the number 0 is an end marker (name null).
  bool ReadNameReference(const std::string*& name, bool zeroEnds);

  bool Failed() const { return file_.Failed(); }
  // Stores 0x4000D in the file unless it holds an error already.
  void MarkCorrupted(const char* function);

 protected:
  // Depth guard of the recursive element parsers.
  bool Enter();
  void Leave() { --depth_; }

  xml_reader_interface& Events() { return events_; }

 private:
  bool Fill();

  i_file& file_;
  xml_reader_interface& events_;
  std::unordered_map<std::uint32_t, std::string> names_;
  std::string buffer_;
  std::size_t position_ = 0;
  std::size_t depth_ = 0;
};

class xml_reader_binary_old : public xml_reader_core {
 public:
  using xml_reader_core::xml_reader_core;
  bool ParseElement() override;
};

class xml_reader_binary_new : public xml_reader_core {
 public:
  using xml_reader_core::xml_reader_core;
  bool ParseElement() override;

 private:
  bool ReadTextItem();
};
