// The efivarfs back end: one file per variable in the mount point, holding the attributes
// as a 32-bit little-endian word followed by the data.
#include <memory>

#include "core/catalogue/message_ids.h"
#include "core/diag/safe_assert.h"
#include "files/iface/file_errors.h"
#include "files/posix/posix_dir.h"
#include "kmod/uefi/uefi_backend_impl.h"
#include "kmod/uefi/uefi_errors.h"
#include "kmod/uefi/uefi_support_impl.h"

namespace Uefi {
namespace {

constexpr const char* kSource = "kmod/uefi/efivarfs";

// A variable with one byte of data is a five-byte file: the four attribute bytes, then the data.
constexpr std::size_t kAttributeBytes = 4;

Common::Error NotImplemented() {
  return Detail::MessageError(kErrorNotImplemented, MSG_UEFI_NOT_IMPLEMENTED,
                              MV_SITE("OpenEfivarfsDirectory"));
}

// Reads the whole file the iterator describes: the attributes and the data.
Common::Error ReadVariableData(i_file& file, std::uint64_t file_size, std::uint64_t& attributes,
                               std::vector<std::uint8_t>& data) {
  // A file shorter than the attribute word wraps around and is refused with the long ones.
  const std::uint64_t data_size = file_size - kAttributeBytes;
  // A size of 3 wraps to 2^64 - 1 and a size of 1029 gives 1025; both are over 1024 and refused. A
  // size of exactly 4 gives 0 and passes as a variable without data.
  if (data_size > BUFFER_LEN) return Common::Error(kErrorSize, MV_SITE("ReadVariableData"));
  // The check above bounds file_size to 1028, the size of this buffer, so the read below cannot
  // run past its end.
  std::uint8_t buffer[kAttributeBytes + BUFFER_LEN];
  std::uint64_t done = 0;
  file.Read(buffer, file_size, done);
  // A system error during the read counts as a variable that vanished after the lookup, which
  // makes Exists() answer false. Any other failure is left to the byte count below.
  if (file.Failed() && Common::ChainHoldsCode(file.LastError(), Common::kPosixErrorCode)) {
    return Common::Error(kErrorNotFound, MV_SITE("ReadVariableData"));
  }
  if (done < file_size) return Common::Error(kErrorSize, MV_SITE("ReadVariableData"));
  attributes = Detail::LoadLe<std::uint32_t>(buffer);
  // Both outputs are set only here, after a complete read, so each earlier return leaves the
  // caller's attributes and data as they were.
  data.assign(buffer + kAttributeBytes, buffer + file_size);
  return {};
}

// Joins attributes and data into one image and hands it over in a single Write, because efivarfs
// takes each write as a complete new value. Splitting it in two would present the data without its
// attribute word.
Common::Error WriteVariableData(o_file& file, std::uint32_t attributes,
                                const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> image;
  image.reserve(kAttributeBytes + data.size());
  Detail::AppendLe(image, attributes);
  image.insert(image.end(), data.begin(), data.end());
  std::uint64_t done = 0;
  file.Write(image.data(), image.size(), done);
  // Tested before the count, so that a failed write reports kErrorWrite with its cause; kErrorSize
  // is left for a write that stopped short without an error.
  if (file.Failed()) {
    return Detail::WithReason(Common::Error(kErrorWrite, MV_SITE("WriteVariableData")),
                              file.TakeLastError());
  }
  if (done < image.size()) return Common::Error(kErrorSize, MV_SITE("WriteVariableData"));
  return {};
}

// On efivarfs, removing the file deletes the variable. An absent file gives kErrorAccess here, not
// kErrorNotFound, and the file layer's own error stays attached as the reason.
Common::Error DeleteVariable(rio_dir& dir, const Common::String& file_name) {
  dir.Remove(file_name.c_str());
  if (!dir.Failed()) return {};
  const Common::Error removal = dir.TakeLastError();
  const std::uint32_t code =
      Common::ChainHoldsCode(removal, FileError::kNotFound) ? kErrorAccess : kErrorSize;
  return Detail::WithReason(Common::Error(code, MV_SITE("DeleteVariable")), removal);
}

}  // namespace

// Every failure comes back as kErrorNotImplemented, whether there is no mount, the path does not
// open or it is not a directory. In the last case `out` is already set, so callers must go by the
// error and not by the pointer.
Common::Error Detail::OpenEfivarfsDirectory(std::unique_ptr<rio_dir>& out) {
  const Common::String mount = Linux::GetEfivarfsMountPoint();
  // Without a mount point the empty path would name the working directory: refuse it.
  if (mount.empty()) {
    MV_SAFE_ASSERT_AT("Uefi::Linux::IsEfivarfsPresent()", kSource);
    return NotImplemented();
  }
  std::unique_ptr<rio_dir> cwd(OpenCurrentDir());
  out.reset(cwd->OpenDir(mount.c_str()));
  if (!out) return NotImplemented();
  std::unique_ptr<i_dir::iterator> self(out->GetSelfIterator());
  if (!self || self->Failed() || self->GetType() != FileType::kDirectory) return NotImplemented();
  return {};
}

// Looks the file up first, because the size to read comes from the directory entry. The early
// return also protects data given through SetData from being replaced by what the firmware holds.
Common::Error LinuxVariableEvfs::Obtain() {
  if (IsValid()) return {};
  std::unique_ptr<rio_dir> dir;
  if (Common::Error e = Detail::OpenEfivarfsDirectory(dir)) return e;
  const Common::String file_name = Linux::MakeVariableFileName(Name(), Guid());
  std::unique_ptr<i_dir::iterator> entry(dir->GetIterator(file_name.c_str()));
  // The lookup can fail in two ways: no iterator, with the error kept by the directory, or an
  // iterator in a failed state that keeps its own. Both mean not found, but the reason has to be
  // taken from the right object.
  if (!entry) {
    return Detail::WithReason(Detail::NotFoundError(file_name, MV_SITE("Obtain")),
                              dir->TakeLastError());
  }
  if (entry->Failed()) {
    return Detail::WithReason(Detail::NotFoundError(file_name, MV_SITE("Obtain")),
                              entry->TakeLastError());
  }
  std::unique_ptr<i_file> file(dir->OpenI(entry.get(), false));
  if (!file) {
    return Detail::WithReason(Common::Error(kErrorAccess, MV_SITE("Obtain")), dir->TakeLastError());
  }
  std::uint64_t attributes = 0;
  if (Common::Error e = ReadVariableData(*file, entry->GetSize(), attributes, MutableData())) {
    return e;
  }
  // The attributes stored with the variable replace those given to the constructor, so a later
  // Save writes back the variable's own. The object becomes valid last; after a failed load the
  // next Obtain tries again.
  SetAttributes(attributes);
  MarkValid();
  return {};
}

Common::Error LinuxVariableEvfs::Save() {
  // Without this check an object that was never loaded would reach the empty-data test below and
  // delete the variable.
  if (!IsValid()) {
    return Detail::MessageError(kErrorInvalidState, MSG_UEFI_INVALID_VARIABLE_STATE,
                                MV_SITE("Save"));
  }
  std::unique_ptr<rio_dir> dir;
  if (Common::Error e = Detail::OpenEfivarfsDirectory(dir)) return e;
  const Common::String file_name = Linux::MakeVariableFileName(Name(), Guid());
  if (Data().empty()) return DeleteVariable(*dir, file_name);
  // Checked before the file is created, so that refused data leaves the variable as it was.
  if (Data().size() > BUFFER_LEN) {
    MV_SAFE_ASSERT_AT("data.size() <= Uefi::BUFFER_LEN", kSource);
    return Common::Error(kErrorSize, MV_SITE("WriteVariableData"));
  }
  std::unique_ptr<o_file> file(dir->Create(file_name.c_str(), false, nullptr));
  if (!file) {
    return Detail::WithReason(Common::Error(kErrorWrite, MV_SITE("Save")), dir->TakeLastError());
  }
  // The object keeps 64 bits of attributes but the file has a 32-bit word, so the upper half is
  // dropped.
  return WriteVariableData(*file, static_cast<std::uint32_t>(Attributes()), Data());
}

}  // namespace Uefi
