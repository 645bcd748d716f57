// The outcome of the write-backs of one registry tree. Registry files are written back
// when their last handle goes, inside destructors; the tree's file items record failures
// here so that a caller who releases the whole tree (the path-level helpers) can return
// them. A tree whose caller does not read it reports failures as failed checks.
#pragma once

#include <memory>
#include <mutex>

#include "core/error/error.h"

namespace Common::Registry {

class WriteBackStatus {
 public:
  explicit WriteBackStatus(bool callerReads) : callerReads_(callerReads) {}

  // Keeps the first failure.
  void Record(const Common::Error& error);
  // The first failure recorded (success when none); the status is cleared.
  Common::Error Take();

 private:
  std::mutex mutex_;
  Common::Error first_;
  bool callerReads_;
};

using WriteBackStatusPtr = std::shared_ptr<WriteBackStatus>;

}  // namespace Common::Registry
