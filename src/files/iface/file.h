// The file object model: `file_object` (the virtual base holding an object's last error)
// and the file interfaces built on it. Operations never throw: they store a
// Common::Error in the object and the caller tests it after the call.
//
//   std::uint64_t done = 0;
//   file->Read(buf, sizeof buf, done);
//   if (file->Failed()) return file->TakeLastError();
//   if (done < sizeof buf) { /* end of file */ }
//
// A failed file refuses further data operations (they return at once, done 0) until the
// error is taken; seeking is not refused. Objects handed out by open operations are new and
// owned by the caller (wrap them in std::unique_ptr at once).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/error/error.h"

// Control-request codes are four ASCII letters packed little-endian: FourCC("SFTM").
constexpr std::uint32_t FourCC(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24;
}

// The code of a control-request record (its first 32-bit field).
inline std::uint32_t IoctlCode(const void* request) {
  std::uint32_t code = 0;
  if (request != nullptr) std::memcpy(&code, request, sizeof code);
  return code;
}

class file_object {
 public:
  file_object(const file_object&) = delete;
  file_object& operator=(const file_object&) = delete;
  virtual ~file_object();

  // A control request: a record whose first field is a 32-bit code (FourCC); results come
  // back in the record and the stored error. Default: stores 0x4000E.
  virtual void IOCTL(void* request);

  // True when the stored error's code is non-zero.
  bool Failed() const noexcept { return last_error_.Failed(); }
  const Common::Error& LastError() const noexcept { return last_error_; }
  // Returns the stored error and leaves success in its place.
  Common::Error TakeLastError() noexcept;
  // Replaces the stored error (success included).
  void SetLastError(Common::Error error) noexcept;
  void ClearLastError() noexcept { last_error_ = Common::Error(); }

 protected:
  file_object() = default;

 private:
  Common::Error last_error_;
};

class i_file : public virtual file_object {
 public:
  // Reads up to `size` bytes; `done` is zeroed first. A short count without an error is the
  // end of the file.
  virtual void Read(void* buffer, std::uint64_t size, std::uint64_t& done) = 0;
};

class o_file : public virtual file_object {
 public:
  // Writes up to `size` bytes; `done` is zeroed first. A short count without an error means
  // the device took no more.
  virtual void Write(const void* buffer, std::uint64_t size, std::uint64_t& done) = 0;
  virtual void Flush() {}
};

class sized_file : public virtual file_object {
 public:
  virtual void Rewind() = 0;
  virtual std::uint64_t Size() = 0;
};

class raccess_file : public virtual sized_file {
 public:
  ~raccess_file() override = default;
  // Each returns the new position from the start (0 and a stored error on failure).
  virtual std::uint64_t Seek(std::uint64_t offset) = 0;
  virtual std::uint64_t SeekCur(std::int64_t delta) = 0;
  virtual std::uint64_t SeekEnd(std::int64_t delta) = 0;
  // Releases a byte range locked with LockShared/LockExclusive. Default: stores 0x4000E.
  virtual void Unlock(std::uint64_t offset, std::uint64_t length);

  void Rewind() override { Seek(0); }
  // The size by seeking to the end and back; the position is kept.
  std::uint64_t Size() override;
};

class si_file : public virtual i_file, public virtual sized_file {
 public:
  ~si_file() override = default;
};

class ri_file : public virtual si_file, public virtual raccess_file {
 public:
  // A read lock of [offset, offset + length) (length 0: to the end of the file), waiting
  // when `wait` is set. Default: stores 0x4000E.
  virtual void LockShared(std::uint64_t offset, std::uint64_t length, bool wait);
};

class ro_file : public virtual o_file, public virtual raccess_file {
 public:
  ~ro_file() override = default;
  virtual void Truncate(std::uint64_t length) = 0;
  // The write-lock twin of LockShared. Default: stores 0x4000E.
  virtual void LockExclusive(std::uint64_t offset, std::uint64_t length, bool wait);
};

class rio_file : public virtual ri_file, public virtual ro_file {};

// Whole-record transfers: one Read/Write; when no error is stored and the count is short,
// stores 0x40002 (read) or 0x40004 "The disk is full." (write). Return the count done.
std::uint64_t ReadExact(i_file& file, void* buffer, std::uint64_t size);
std::uint64_t WriteExact(o_file& file, const void* buffer, std::uint64_t size);

// An owned byte buffer from the C allocator.
struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};
using raw_data = std::unique_ptr<std::uint8_t, FreeDeleter>;
