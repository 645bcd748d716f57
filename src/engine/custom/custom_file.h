// Files a transaction places that belong to no package: the uninstaller and what it needs
// after the setup program is gone. A plain custom file only makes its directory (other code
// writes it); a resource file is copied out of the program's resource archive; an
// executable file is an ELF copy of a file on disk without its excluded sections. All
// three are recorded in the uninstall metadata as plain "custom-file" elements, and the
// uninstall removes them.
//
//   CustomFileList files;
//   files.push_back(std::make_unique<CustomFileResource>(dir, "uninstall.conf", ""));
//   auto exec = std::make_unique<CustomFileExec>(dir, "uninstall-bin");
//   exec->source = "/proc/self/exe";
//   for (const auto& file : files) file->Install();   // FileError on failure
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/processor/processor_string.h"
#include "files/xml/xml_tag.h"

class CustomFile {
 public:
  CustomFile(Processor::String dir, Processor::String name)
      : dir_(std::move(dir)), name_(std::move(name)) {}
  virtual ~CustomFile() = default;
  CustomFile(const CustomFile&) = delete;
  CustomFile& operator=(const CustomFile&) = delete;

  // A plain custom file from a "custom-file" element (attributes "dir" and "name").
  static std::unique_ptr<CustomFile> FromXml(const XmlTag& element);

  // Makes the directory with its parents; FileError "Cannot open dir: %s" when the
  // directory cannot be named.
  virtual void Install();
  // Removes the file; a missing directory or file is no error.
  virtual void Remove();
  virtual Processor::String GetDir() const { return dir_; }
  // The name of the placed file.
  virtual Processor::String GetName() const { return name_; }
  // A new "custom-file" element with "dir" and GetName().
  std::unique_ptr<XmlTag> ToXml() const;

 protected:
  Processor::String dir_;
  Processor::String name_;
};

// A member of the resource archive, written under `target` (empty: its own name).
class CustomFileResource : public CustomFile {
 public:
  CustomFileResource(Processor::String dir, Processor::String resource, Processor::String target)
      : CustomFile(std::move(dir), std::move(resource)), target_(std::move(target)) {}

  // FileError "Data file %s not found" (after the directory is made), "Cannot create output
  // file: %s", "Cannot write output file: %s" or "Cannot read data file: %s".
  void Install() override;
  Processor::String GetName() const override { return target_.isEmpty() ? name_ : target_; }

 private:
  Processor::String target_;
};

// An ELF copy of `source` (set by the creator) without its excluded sections, mode 0755.
class CustomFileExec : public CustomFile {
 public:
  using CustomFile::CustomFile;

  // A source that does not exist is passed over; one that exists but cannot be copied
  // raises FileError "Cannot copy executable file %s to %s".
  void Install() override;

  std::string source;
};

using CustomFileList = std::vector<std::unique_ptr<CustomFile>>;

// Deletes every object (their files stay) and empties the list.
void DeleteCustomFiles(CustomFileList& files);
