// Common::NonCopyable: the base of classes whose objects own something that must not be
// duplicated (a session, a lock, a file set). It has no members and no virtual operations;
// copying and assignment are removed for every class derived from it.
//
//   class FileWriteLock : public Common::NonCopyable { ... };
#pragma once

namespace Common {

class NonCopyable {
 protected:
  NonCopyable() = default;
  ~NonCopyable() = default;

 public:
  NonCopyable(const NonCopyable&) = delete;
  NonCopyable& operator=(const NonCopyable&) = delete;
};

}  // namespace Common
