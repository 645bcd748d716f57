/*
 * Puts extra files into a target directory and takes them away again. The base Install creates the
 * directory; the resource variant then copies a data file into it in chunks, and the executable
 * variant writes a stripped copy of a program. Failures to open, read or write are thrown as
 * FileError, whereas Remove passes over a directory that cannot be opened. ToXml and FromXml carry
 * the directory and name between runs as attributes.
 */
#include "engine/custom/custom_file.h"

#include <unistd.h>

#include <cerrno>

#include "core/text/narrow_copy.h"
#include "engine/custom/elf_file.h"
#include "files/posix/posix_dir.h"
#include "files/util/file_utils.h"
#include "resource/resource_files.h"
#include "run/display/local_text.h"
#include "run/errors/installer_error.h"

namespace {

constexpr std::size_t kChunk = 4096;

template <typename... Args>
[[noreturn]] void RaiseFileError(const char* format, Args... args) {
  FileError error;
  error.Format(format, args...);
  throw error;
}

// A path of the text as the file layer takes it (the text is kept terminated).
const char16_t* Terminated(Processor::String& text) {
  // The text is taken as non-const, which is why callers copy const texts into a local first. The
  // pointer belongs to that text and must not outlive it.
  return reinterpret_cast<const char16_t*>(text.getTerminatedBuffer());
}

std::unique_ptr<rio_dir> OpenTargetDir(const Processor::String& dir) {
  std::unique_ptr<rio_dir> current(OpenCurrentDir());
  Processor::String path = dir;
  // A missing current directory yields null here and so ends in the same error as a failed
  // OpenDir.
  std::unique_ptr<rio_dir> opened(current ? current->OpenDir(Terminated(path)) : nullptr);
  if (opened == nullptr) RaiseFileError("Cannot open dir: %s", ToLocalMultibyte(dir).get());
  return opened;
}

void CopyResource(si_file& input, o_file& output, const char* resource) {
  std::uint8_t chunk[kChunk];
  for (;;) {
    std::uint64_t read = 0;
    input.Read(chunk, sizeof chunk, read);
    // A member that fails its check half-way must not pass for a whole copy.
    if (input.Failed()) RaiseFileError("Cannot read data file: %s", resource);
    // The end is a read of 0 bytes, not a short chunk. This test follows the failure check because
    // a failed read may also deliver nothing.
    if (read == 0) return;
    std::uint64_t written = 0;
    output.Write(chunk, read, written);
    if (written < read) RaiseFileError("Cannot write output file: %s", resource);
  }
}

}  // namespace

std::unique_ptr<CustomFile> CustomFile::FromXml(const XmlTag& element) {
  return std::make_unique<CustomFile>(Processor::String(element.GetAttribute("dir", {})),
                                      Processor::String(element.GetAttribute("name", {})));
}

void CustomFile::Install() {
  std::unique_ptr<rio_dir> dir = OpenTargetDir(dir_);
  (void)CreateDirRecursive(*dir, nullptr);
}

void CustomFile::Remove() {
  std::unique_ptr<rio_dir> current(OpenCurrentDir());
  Processor::String path = dir_;
  std::unique_ptr<rio_dir> dir(current ? current->OpenDir(Terminated(path)) : nullptr);
  // No directory means there is nothing to remove, so this is not an error.
  if (dir == nullptr) return;
  Processor::String name = GetName();
  dir->Remove(Terminated(name));
}

std::unique_ptr<XmlTag> CustomFile::ToXml() const {
  auto element = std::make_unique<XmlTag>("custom-file");
  element->SetAttribute("dir", GetDir().ToCommon());
  element->SetAttribute("name", GetName().ToCommon());
  return element;
}

void CustomFileResource::Install() {
  // Creates the directory before a file is made in it.
  CustomFile::Install();
  const std::unique_ptr<char[]> resource = ToLocalMultibyte(name_);
  std::unique_ptr<si_file> input = OpenResourceFileA(resource.get());
  // Checked before the target is created, so a missing data file leaves no empty output behind.
  if (input == nullptr) RaiseFileError("Data file %s not found", resource.get());
  std::unique_ptr<rio_dir> dir = OpenTargetDir(dir_);
  Processor::String target = GetName();
  std::unique_ptr<o_file> output(dir->Create(Terminated(target), false, nullptr));
  if (output == nullptr || output->Failed()) {
    RaiseFileError("Cannot create output file: %s", resource.get());
  }
  CopyResource(*input, *output, resource.get());
}

void CustomFileExec::Install() {
  // Runs before the source is looked at, so the directory is created even when the program is
  // absent. Errors of access other than ENOENT do not count as absence and go on to the copy.
  CustomFile::Install();
  // An optional program (openssl outside FIPS mode) is simply not there.
  if (source.empty() || (access(source.c_str(), F_OK) != 0 && errno == ENOENT)) return;
  Processor::String path = dir_;
  path.append(u'/').append(name_);
  const std::unique_ptr<char[]> target = NarrowCopy(Terminated(path));
  std::unique_ptr<ElfFile> elf = ElfFile::Open(source.c_str());
  // The target is deleted if writing failed, but not if the source could not be opened: nothing
  // was written then, and a file already there stays.
  if (elf == nullptr || !elf->WriteStripped(target.get())) {
    // A half-written program must not stand in for the uninstaller.
    if (elf != nullptr) unlink(target.get());
    RaiseFileError("Cannot copy executable file %s to %s", source.c_str(), target.get());
  }
}

void DeleteCustomFiles(CustomFileList& files) {
  files.clear();
  // clear keeps the capacity; this asks for that memory to be released too.
  files.shrink_to_fit();
}
