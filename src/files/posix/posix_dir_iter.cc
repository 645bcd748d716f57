/*
 * Describes directory entries from readdir records and lstat data, and keeps entry names in
 * shared, counted blocks. A status getter of the common base calls Stat, which runs the derived
 * class's StatFile, and then reads st_; when that fails it returns a neutral value, so callers
 * need Failed() to tell a real answer. The listing iterator drops what it kept at each move, while
 * the self iterator reads its one path at construction and reuses the result. GetIdentifier copies
 * the current names into a block that can outlive the iterator.
 */
#include "files/posix/posix_dir_iter.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "files/iface/file_errors.h"
#include "files/posix/file_name.h"
#include "files/posix/posix_file.h"

namespace {

constexpr const char* kSource = "core/file/unix/posixsp";

constexpr std::size_t kLinkBuffer = 4096;

// The nanoseconds are never negative, also before 1970: -1 s with 500000000 ns gives -1000 + 500 =
// -500.
std::int64_t Milliseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::uint32_t TypeOfDirent(unsigned char type, bool& known) {
  known = true;
  switch (type) {
    case DT_REG:
      return FileType::kRegular;
    case DT_CHR:
      return FileType::kCharDevice;
    case DT_BLK:
      return FileType::kBlockDevice;
    case DT_FIFO:
      return FileType::kFifo;
    case DT_SOCK:
      return FileType::kSocket;
    case DT_LNK:
      return FileType::kSymLink;
    case DT_DIR:
      return FileType::kDirectory;
    default:
      // File systems may leave the type out of the record (DT_UNKNOWN); the kRegular returned then
      // is only a filler, and `known` tells the caller to use lstat.
      known = false;
      return FileType::kRegular;
  }
}

}  // namespace

// ---- stat_iterator ----

void posix_dir::stat_iterator::DoStat(const std::string& path) {
  if (lstat(path.c_str(), &st_) != 0) {
    SetLastError(MakePosixFileError(FileError::kRead, path.c_str(), nullptr, MV_SITE("DoStat")));
    statValid_ = false;
    return;
  }
  ClearLastError();
  statValid_ = true;
  if (S_ISLNK(st_.st_mode)) {
    linkPath_ = path;
    linkState_ = 0;
  }
}

void posix_dir::stat_iterator::ResetEntry() {
  name_.clear();
  nameMade_ = false;
  linkTarget_.clear();
  linkPath_.clear();
  linkState_ = 0;
  statValid_ = false;
  allocated_ = 0;
  allocatedValid_ = false;
}

bool posix_dir::stat_iterator::Stat() {
  StatFile();
  return !Failed() && statValid_;
}

void posix_dir::stat_iterator::StoreAllocatedSize() {
  StatFile();
  if (Failed() || !statValid_) return;
  // st_blocks counts 512-byte units whatever the file system's block size: 8 blocks are 4096
  // bytes. A sparse file can thus report less than GetSize.
  allocated_ = static_cast<std::uint64_t>(st_.st_blocks) * 512;
  allocatedValid_ = true;
}

std::uint32_t posix_dir::stat_iterator::TypeFromMode() {
  if (!Stat()) return FileType::kRegular;
  const mode_t mode = st_.st_mode;
  if (S_ISDIR(mode)) return FileType::kDirectory;
  if (S_ISCHR(mode)) return FileType::kCharDevice;
  if (S_ISBLK(mode)) return FileType::kBlockDevice;
  if (S_ISFIFO(mode)) return FileType::kFifo;
  if (S_ISSOCK(mode)) return FileType::kSocket;
  if (S_ISLNK(mode)) return FileType::kSymLink;
  return FileType::kRegular;
}

std::uint32_t posix_dir::stat_iterator::GetType() { return TypeFromMode(); }

const char16_t* posix_dir::stat_iterator::GetName() {
  if (!nameMade_) {
    const char* system = GetSystemName();
    if (system == nullptr) return nullptr;
    name_ = FromSystemFileName(system);
    nameMade_ = true;
  }
  return name_.c_str();
}

bool posix_dir::stat_iterator::IsHidden() {
  if (Failed()) return true;
  const char16_t* name = GetName();
  return name == nullptr || name[0] == u'.';
}

file_identifier* posix_dir::stat_iterator::GetIdentifier() {
  const char16_t* name = GetName();
  if (name == nullptr) return nullptr;
  return the_identifier::Make(name, GetSystemName());
}

std::uint64_t posix_dir::stat_iterator::GetSize() {
  return Stat() ? static_cast<std::uint64_t>(st_.st_size) : 0;
}

std::uint64_t posix_dir::stat_iterator::GetAllocatedSize() {
  AcquireAllocatedSize();
  if (Failed() || !allocatedValid_) return 0;
  return allocated_;
}

std::int64_t posix_dir::stat_iterator::GetModificationTime() {
  return Stat() ? Milliseconds(st_.st_mtim) : 0;
}
std::int64_t posix_dir::stat_iterator::GetChangeTime() {
  return Stat() ? Milliseconds(st_.st_ctim) : 0;
}
std::int64_t posix_dir::stat_iterator::GetAccessTime() {
  return Stat() ? Milliseconds(st_.st_atim) : 0;
}
std::uint32_t posix_dir::stat_iterator::GetUnixMode() {
  return Stat() ? static_cast<std::uint32_t>(st_.st_mode) : 0xFFFFFFFFu;
}
std::uint32_t posix_dir::stat_iterator::GetOwnerId() {
  return Stat() ? static_cast<std::uint32_t>(st_.st_uid) : 0xFFFFFFFFu;
}
std::uint32_t posix_dir::stat_iterator::GetGroupId() {
  return Stat() ? static_cast<std::uint32_t>(st_.st_gid) : 0xFFFFFFFFu;
}
std::uint64_t posix_dir::stat_iterator::GetLinkCount() {
  return Stat() ? static_cast<std::uint64_t>(st_.st_nlink) : 1;
}
// st_rdev is the device a node stands for, not the one that holds the file, so the numbers have a
// meaning for character and block devices only.
std::uint32_t posix_dir::stat_iterator::GetDeviceMajor() {
  return Stat() ? static_cast<std::uint32_t>(major(st_.st_rdev)) : 0;
}
std::uint32_t posix_dir::stat_iterator::GetDeviceMinor() {
  return Stat() ? static_cast<std::uint32_t>(minor(st_.st_rdev)) : 0;
}
std::uint64_t posix_dir::stat_iterator::GetFileIndex() {
  return Stat() ? static_cast<std::uint64_t>(st_.st_ino) : 0;
}

const char16_t* posix_dir::stat_iterator::GetLinkTarget() {
  if (!Stat() || !S_ISLNK(st_.st_mode)) return nullptr;
  if (linkState_ > 0) return linkTarget_.c_str();
  char buffer[kLinkBuffer];
  // readlink adds no terminator, so one byte of the buffer is kept back for the zero written
  // below.
  const ssize_t n = readlink(linkPath_.c_str(), buffer, sizeof buffer - 1);
  // No error is stored for a failed readlink, so the iterator can still move on.
  if (n < 1) {
    linkState_ = -1;
    return nullptr;
  }
  buffer[n] = 0;
  linkTarget_ = FromSystemFileName(buffer);
  linkState_ = 1;
  return linkTarget_.c_str();
}

// ---- iterator (listing) ----

posix_dir::iterator::iterator(std::string dirPath, DIR* stream)
    : dirPath_(std::move(dirPath)), stream_(stream) {
  Next();
}

posix_dir::iterator::~iterator() {
  if (stream_ != nullptr) closedir(stream_);
}

void posix_dir::iterator::Next() {
  // Once an error is stored, the end of the listing included, the iterator no longer moves.
  if (Failed()) return;
  ResetEntry();
  // readdir returns null both at the end and on failure, and sets errno only for a failure; a
  // value left by an earlier call would make a normal end look like one.
  errno = 0;
  for (;;) {
    record_ = readdir(stream_);
    if (record_ == nullptr) break;
    const char* name = record_->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) return;
  }
  SetLastError(
      MakePosixFileError(FileError::kEndOfFile, dirPath_.c_str(), nullptr, MV_SITE("Next")));
}

const char* posix_dir::iterator::GetSystemName() {
  return record_ != nullptr ? record_->d_name : nullptr;
}

void posix_dir::iterator::StatFile() {
  if (Failed()) return;
  if (record_ == nullptr) {
    SetLastError(MakeFileError(FileError::kRead, MV_SITE("StatFile")));
    return;
  }
  // lstat runs again at each call, also when statValid_ is set, so successive getters can describe
  // different moments.
  DoStat(dirPath_ + record_->d_name);
}

void posix_dir::iterator::AcquireAllocatedSize() {
  if (Failed() || allocatedValid_) return;
  if (record_ == nullptr) {
    SetLastError(MakeFileError(FileError::kRead, MV_SITE("AcquireAllocatedSize")));
    return;
  }
  StoreAllocatedSize();
}

// Listing a directory and asking each entry's type costs no lstat when the file system
// reports types in the records.
std::uint32_t posix_dir::iterator::GetType() {
  if (Failed()) return FileType::kRegular;
  // The record's type serves only until lstat data exist for the entry; from then on the mode
  // decides.
  if (record_ != nullptr && !statValid_) {
    bool known = false;
    const std::uint32_t type = TypeOfDirent(record_->d_type, known);
    if (known) return type;
  }
  return TypeFromMode();
}

// ---- self_iterator ----

posix_dir::self_iterator::self_iterator(std::string fullPath) : fullPath_(std::move(fullPath)) {
  // "/etc/ssl" gives "ssl"; for "/" nothing follows the slash, so the root is named "/" instead of
  // getting an empty name.
  const std::size_t slash = fullPath_.rfind('/');
  lastComponent_ = slash == std::string::npos ? fullPath_ : fullPath_.substr(slash + 1);
  if (lastComponent_.empty()) lastComponent_ = "/";
  DoStat(fullPath_);
}

// There is only one entry: storing an error here ends the usual loop on Failed() after one pass.
// An earlier error is kept.
void posix_dir::self_iterator::Next() {
  if (!Failed()) SetLastError(MakeFileError(FileError::kNotSupported, MV_SITE("Next")));
}

const char* posix_dir::self_iterator::GetSystemName() { return lastComponent_.c_str(); }

void posix_dir::self_iterator::StatFile() {
  if (Failed() || statValid_) return;
  SetLastError(MakeFileError(FileError::kNotSupported, MV_SITE("StatFile")));
}

void posix_dir::self_iterator::AcquireAllocatedSize() {
  if (Failed() || allocatedValid_) return;
  StoreAllocatedSize();
}

// ---- the_identifier ----

// One allocation: the count, the system-name pointer, then the UTF-16 name and the
// system bytes, each zero-terminated.
struct the_identifier::Block {
  std::atomic<std::uint64_t> references;
  const char* system;
  bool shared_static;
  char16_t* Name() { return reinterpret_cast<char16_t*>(this + 1); }
};

namespace {
// Mirrors the allocated layout: `name` has to follow `block` directly, because Name() reads there.
// shared_static keeps this block out of counting and freeing, since it does not come from malloc.
struct EmptyIdentifierBlock {
  the_identifier::Block block{{1}, nullptr, true};
  char16_t name[1] = {0};
};
EmptyIdentifierBlock g_empty_identifier;
}  // namespace

the_identifier* the_identifier::Make(const char16_t* name, const char* systemName) {
  const char16_t* wide = name != nullptr ? name : u"";
  if (wide[0] == 0 && systemName == nullptr) {
    return new (std::nothrow) the_identifier(&g_empty_identifier.block);
  }
  std::size_t units = 0;
  while (wide[units] != 0) ++units;
  const std::size_t bytes = systemName != nullptr ? std::strlen(systemName) + 1 : 0;
  // For the name "ab" with system bytes "ab" this is sizeof(Block) + 3 * 2 + 3. The system bytes
  // go last because char needs no alignment.
  const std::size_t size = sizeof(Block) + (units + 1) * sizeof(char16_t) + bytes;
  void* memory = std::malloc(size);
  if (memory == nullptr) return nullptr;
  auto* block = new (memory) Block{{1}, nullptr, false};
  std::memcpy(block->Name(), wide, (units + 1) * sizeof(char16_t));
  if (systemName != nullptr) {
    char* copy = reinterpret_cast<char*>(block->Name() + units + 1);
    std::memcpy(copy, systemName, bytes);
    block->system = copy;
  }
  auto* id = new (std::nothrow) the_identifier(block);
  // The block's count of 1 belongs to the identifier made above; without that identifier nobody
  // owns the block, so it is freed here.
  if (id == nullptr) std::free(memory);
  return id;
}

the_identifier::~the_identifier() {
  if (block_->shared_static) return;
  // fetch_sub returns the count before the decrement, so 1 means the last owner. The
  // acquire-release order makes the other owners' use of the block happen before it is freed.
  if (block_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block_->~Block();
    std::free(block_);
  }
}

file_identifier* the_identifier::Clone() const {
  // The count is raised before the clone exists and lowered again if the allocation fails. This
  // object's own reference keeps it above zero meanwhile, so relaxed order is enough and the
  // failure path has nothing to free.
  if (!block_->shared_static) block_->references.fetch_add(1, std::memory_order_relaxed);
  auto* clone = new (std::nothrow) the_identifier(block_);
  if (clone == nullptr && !block_->shared_static) block_->references.fetch_sub(1);
  return clone;
}

const char16_t* the_identifier::Name() const { return block_->Name(); }
const char* the_identifier::SystemName() const { return block_->system; }
