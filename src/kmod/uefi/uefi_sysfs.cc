// The sysfs back end: the variables directory and the record layout, both found once per
// run, and the variable that reads "raw_var" and writes whole records to "raw_var",
// "new_var" or "del_var".
#include <cstring>
#include <memory>

#include "core/base/run_value.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "files/posix/file_name.h"
#include "files/posix/posix_dir.h"
#include "kmod/uefi/uefi_backend_impl.h"
#include "kmod/uefi/uefi_errors.h"
#include "kmod/uefi/uefi_support_impl.h"

namespace Uefi {
namespace {

constexpr const char* kSource = "kmod/uefi/sysfs";

// Holds either an error or an open directory, never both; a user tests `outcome` before touching
// `dir`.
struct VarsDirectory {
  Common::Error outcome;
  std::unique_ptr<rio_dir> dir;
};

struct LayoutOutcome {
  Common::Error outcome;
  RecordLayout layout = RecordLayout::kNone;
};

constinit Detail::ProcessOnce<VarsDirectory> vars_directory;
// Detection runs under this value's lock and takes the lock of vars_directory inside it. The order
// must stay that way round: opening the directory must never ask for the layout, or two threads
// could block each other.
constinit Detail::ProcessOnce<LayoutOutcome> record_layout;

Common::Error NotImplemented(const Common::Error& reason) {
  return Detail::WithReason(Detail::MessageError(kErrorNotImplemented, MSG_UEFI_NOT_IMPLEMENTED,
                                                 MV_SITE("InitUefiVarsDirectory")),
                            reason);
}

// Runs once, under the lock of vars_directory. Each branch takes the reason from the object that
// failed: the working directory, the opened directory or its iterator.
VarsDirectory OpenVarsDirectory() {
  VarsDirectory held;
  std::unique_ptr<rio_dir> cwd(OpenCurrentDir());
  const Common::String path =
      FromSystemFileName(Common::GetSystemPathC(Common::SystemPath::kEfiSysfsVars));
  std::unique_ptr<rio_dir> dir(cwd->OpenDir(path.c_str()));
  if (!dir) {
    held.outcome = NotImplemented(cwd->TakeLastError());
    return held;
  }
  std::unique_ptr<i_dir::iterator> self(dir->GetSelfIterator());
  if (!self) {
    held.outcome = NotImplemented(dir->TakeLastError());
  } else if (self->Failed()) {
    held.outcome = NotImplemented(self->TakeLastError());
  } else if (self->GetType() != FileType::kDirectory) {
    held.outcome = NotImplemented(Common::Error());
  } else {
    held.dir = std::move(dir);
  }
  return held;
}

// The layout a raw_var of `entry` shows; kNone when it shows none.
RecordLayout LayoutOfEntry(rio_dir& vars, i_dir::iterator* entry) {
  std::unique_ptr<rio_dir> dir(vars.OpenDir(entry));
  if (!dir) return RecordLayout::kNone;
  std::unique_ptr<i_file> raw(dir->OpenI(u"raw_var", false));
  if (!raw) return RecordLayout::kNone;
  std::uint8_t buffer[EfiVariableStructX64::kSize];
  std::uint64_t done = 0;
  raw->Read(buffer, sizeof buffer, done);
  if (raw->Failed()) return RecordLayout::kNone;
  // The larger layout is tested first, since a full 64-bit record would also pass the 32-bit test.
  // The buffer has room for the larger one, so a 32-bit kernel shows itself by a shorter read.
  if (done >= EfiVariableStructX64::kSize) return RecordLayout::kX64;
  if (done >= EfiVariableStructX86::kSize) return RecordLayout::kX86;
  return RecordLayout::kNone;
}

// Infers the layout from the size of a real record. Entries that are not directories, or have no
// readable raw_var, are passed over until one gives an answer.
LayoutOutcome DetectLayout() {
  LayoutOutcome result;
  std::unique_ptr<rio_dir> vars;
  result.outcome = Detail::InitUefiVarsDirectory(vars);
  // An Error tests true when it holds a failure, here and throughout the library.
  if (result.outcome) return result;
  std::unique_ptr<i_dir::iterator> it(vars->GetIterator());
  if (!it) {
    result.outcome = Detail::WithReason(
        Detail::MessageError(kErrorAccess, MSG_UEFI_CANNOT_FIND_BOOT_ENTRY, MV_SITE("InitLayout")),
        vars->TakeLastError());
    return result;
  }
  // The iterator turns to failed at the end of the listing as well as on an error, so both leave
  // the loop for the error below. An empty directory ends there too.
  for (; !it->Failed(); it->Next()) {
    result.layout = LayoutOfEntry(*vars, it.get());
    if (result.layout != RecordLayout::kNone) return result;
  }
  result.outcome =
      Detail::MessageError(kErrorAccess, MSG_UEFI_CANNOT_FIND_BOOT_ENTRY, MV_SITE("InitLayout"));
  return result;
}

// Registers the reset while the program starts, so that the run's own reset clears these values as
// well.
const Common::RunValue kRun(&Detail::ResetSysfsState);

}  // namespace

// Callers never get the kept directory itself, only a fresh one opened from it through ".", which
// they own and may close at will.
Common::Error Detail::InitUefiVarsDirectory(std::unique_ptr<rio_dir>& out) {
  return vars_directory.With(OpenVarsDirectory, [&out](const VarsDirectory& held) {
    if (held.outcome) return held.outcome;
    out.reset(held.dir->OpenDir(u"."));
    // The kept value is not changed by a failure to reopen, so the next call tries again.
    return out ? Common::Error() : held.dir->TakeLastError();
  });
}

Common::Error Detail::InitLayout(RecordLayout& layout) {
  const LayoutOutcome detected = record_layout.Get(DetectLayout);
  layout = detected.layout;
  return detected.outcome;
}

// Both values go together: the layout was read through the directory, and keeping one would carry
// an answer from the previous machine into the next test.
void Detail::ResetSysfsState() {
  record_layout.Reset();
  vars_directory.Reset();
}

LinuxVariable::LinuxVariable(const Common::Guid& guid, const Common::String& name,
                             std::uint64_t attributes)
    : Variable(guid, name, attributes) {
  RecordLayout layout = RecordLayout::kNone;
  init_error_ = Detail::InitLayout(layout);
  // After a failed detection record_ stays null. That is why Obtain and Save return init_error_
  // before anything else.
  if (!init_error_) record_ = MakeEfiVariable(layout);
}

// Hands back the parent directory as well as the variable's own, because Save needs it for
// "new_var" and "del_var". `vars` is therefore set even when the result is kErrorNotFound.
Common::Error LinuxVariable::GetVariableDirectory(std::unique_ptr<rio_dir>& vars,
                                                  std::unique_ptr<rio_dir>& out) {
  if (Common::Error e = Detail::InitUefiVarsDirectory(vars)) return e;
  const Common::String file_name = Linux::MakeVariableFileName(Name(), Guid());
  out.reset(vars->OpenDir(file_name.c_str()));
  if (!out) {
    return Detail::WithReason(Detail::NotFoundError(file_name, MV_SITE("GetVariableDirectory")),
                              vars->TakeLastError());
  }
  std::unique_ptr<i_dir::iterator> self(out->GetSelfIterator());
  if (!self || self->Failed() || self->GetType() != FileType::kDirectory) {
    return Detail::NotFoundError(file_name, MV_SITE("GetVariableDirectory"));
  }
  return {};
}

// Unlike efivarfs, where the size comes from the directory entry, this reads a whole record of
// fixed size and takes the data length from inside it.
Common::Error LinuxVariable::Obtain() {
  if (init_error_) return init_error_;
  if (IsValid()) return {};
  std::unique_ptr<rio_dir> vars, dir;
  if (Common::Error e = GetVariableDirectory(vars, dir)) return e;
  std::unique_ptr<i_file> raw(dir->OpenI(u"raw_var", false));
  if (!raw) {
    return Detail::WithReason(Common::Error(kErrorAccess, MV_SITE("Obtain")), dir->TakeLastError());
  }
  std::size_t size = 0;
  // The read goes into the object's own record, so after a load the name, GUID and attributes from
  // the kernel are in place and a later Save replaces just the data.
  std::uint8_t* record = record_->GetRecord(size);
  std::uint64_t done = 0;
  raw->Read(record, size, done);
  // A variable removed between the lookup and the read reads as not found.
  if (raw->Failed() && Common::ChainHoldsCode(raw->LastError(), Common::kPosixErrorCode)) {
    return Common::Error(kErrorNotFound, MV_SITE("Obtain"));
  }
  // A record that came in part cannot be used, since its fields lie at fixed offsets up to the
  // very end.
  if (done < size) return Common::Error(kErrorSize, MV_SITE("Obtain"));
  // The kernel never hands out more than the data field holds; refuse a record that
  // claims more rather than copy past the field.
  const std::uint64_t data_size = record_->GetDataSize();
  if (data_size > BUFFER_LEN) return Common::Error(kErrorSize, MV_SITE("Obtain"));
  MutableData().assign(record_->GetData(), record_->GetData() + data_size);
  MarkValid();
  return {};
}

Common::Error LinuxVariable::Save() {
  if (init_error_) return init_error_;
  if (!IsValid()) {
    return Detail::MessageError(kErrorInvalidState, MSG_UEFI_INVALID_VARIABLE_STATE,
                                MV_SITE("Save"));
  }
  std::unique_ptr<rio_dir> vars, dir;
  const Common::Error lookup = GetVariableDirectory(vars, dir);
  // A missing variable is no failure here: it means that Save has to create one. Other lookup
  // errors end the call, as nothing is known about the variable then.
  if (lookup && lookup.Code() != kErrorNotFound) return lookup;
  std::unique_ptr<o_file> target;
  if (!lookup) {
    record_->SetData(Data());
    // A deletion goes to "del_var" in the parent directory, an update to "raw_var" in the
    // variable's own. Both files take the complete record, so the data is set in either case.
    target.reset(Data().empty() ? vars->OpenO(u"del_var", false) : dir->OpenO(u"raw_var", false));
  } else {
    EfiGuid guid;
    CopyGuid(Guid(), guid);
    // A new variable has no kernel record to start from, so name, GUID and attributes come from
    // the object.
    record_->SetName(Name());
    record_->SetGuid(guid);
    record_->SetAttributes(static_cast<std::uint32_t>(Attributes()));
    record_->SetData(Data());
    target.reset(vars->OpenO(u"new_var", false));
  }
  if (!target) return Common::Error(kErrorAccess, MV_SITE("Save"));
  std::size_t size = 0;
  const std::uint8_t* record = record_->GetRecord(size);
  std::uint64_t done = 0;
  // The record goes out whole in one write, because the kernel accepts nothing but a full record
  // of its own layout.
  target->Write(record, size, done);
  if (target->Failed()) {
    return Detail::WithReason(Common::Error(kErrorWrite, MV_SITE("Save")), target->TakeLastError());
  }
  if (done < size) return Common::Error(kErrorSize, MV_SITE("Save"));
  return {};
}

}  // namespace Uefi
