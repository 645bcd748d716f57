// A bounded pool of libcurl easy handles shared by every request of one client. A request
// borrows a handle and gives it back when its loan goes; at most the capacity are lent out
// at once, the other borrowers wait. Draining stops every running transfer of the pool
// (their progress callbacks see it) and lends nothing out until all loans are back: the
// clients' way of aborting all requests at once.
//
//   Osk::CURLEasyHandlePool pool(32);
//   Osk::BorrowedHandle handle = pool.Borrow();   // may wait; back when `handle` goes
//   pool.RequestDraining();                       // from any thread
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "agentcore/records/osk_records.h"

namespace Osk {

class BorrowedHandle;

class CURLEasyHandlePool {
 public:
  class Impl;

  // Capacity 0 throws std::invalid_argument. No handle is made before it is needed.
  explicit CURLEasyHandlePool(std::uint32_t capacity);

  // Waits, without a time limit, until a handle may be lent out and the pool is not
  // draining. Throws Curl::Exception when libcurl cannot make a handle.
  BorrowedHandle Borrow();
  // Starts a drain when handles are on loan; nothing otherwise. Wakes nobody.
  void RequestDraining();
  bool IsDraining() const;

 private:
  std::shared_ptr<Impl> impl_;
};

// One loan: the handle goes back to its pool (reset) when the loan goes, or is cleaned up
// when the pool is gone already.
class BorrowedHandle {
 public:
  BorrowedHandle(void* handle, std::weak_ptr<CURLEasyHandlePool::Impl> origin);
  ~BorrowedHandle();
  BorrowedHandle(BorrowedHandle&& other) noexcept;
  BorrowedHandle& operator=(BorrowedHandle&&) = delete;
  BorrowedHandle(const BorrowedHandle&) = delete;
  BorrowedHandle& operator=(const BorrowedHandle&) = delete;

  // The raw easy handle (libcurl's CURL*).
  void* Get() const { return handle_; }

 private:
  void* handle_;
  std::weak_ptr<CURLEasyHandlePool::Impl> origin_;
};

// One request of the direct cloud client on a borrowed handle: `proxy` empty means no
// proxy at all; a time-out above 0 replaces the default request time-out of the settings
// (a HEAD request without one is limited to 5 s), and a stop signal (core/linux/
// stop_signals.h) ends the transfer. Any HTTP status is a result; a failed transfer throws
// Curl::Exception, a header line holding a line break OskErrorException
// code 6 before anything is sent. The response's target is the method, a blank and the URL.
OskResponse Perform(BorrowedHandle& handle, const std::string& proxy, bool verifyHost,
                    bool verifyPeer, const std::string& method, const std::string& url,
                    const std::vector<std::string>& headerLines, const std::string& body,
                    std::int64_t timeoutMs);

}  // namespace Osk
