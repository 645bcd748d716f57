// Common::UniqueFd: the one owner of an open file descriptor. It closes the descriptor
// through SafeClose when it goes, so every path out of a function closes it once and a
// double close cannot happen. Move-only; -1 means "owns nothing".
//
//   Common::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
//   if (!fd) return false;
//   if (fstat(fd.get(), &st) != 0) return false;   // closed here too
//   return ReadAll(fd.get());
#pragma once

#include <utility>

#include "core/linux/safe_close.h"

namespace Common {

class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }

  // Gives the descriptor up without closing it.
  int release() noexcept { return std::exchange(fd_, -1); }
  // Closes the descriptor held (if any) and takes `fd`.
  void reset(int fd = -1) noexcept {
    const int old = std::exchange(fd_, fd);
    if (old >= 0) SafeClose(old);
  }

 private:
  int fd_ = -1;
};

}  // namespace Common
