// Lazily built process-wide services of the processor library. Each singleton
// type has one instance, made by the first GetInstance and linked into the
// process-wide shutdown list, which owns it until the process ends; at exit
// the list destroys its singletons newest first.
//
//   class Allocator : public Processor::RefObject { ... };
//   Allocator* a = Processor::Singleton<Allocator, true>::GetInstance();
//   ...                                   // use it
//   a->Release();                          // every GetInstance is released
#pragma once

#include <atomic>

#include "core/processor/ref_object.h"
#include "core/threads/mutex.h"
#include "core/threads/recursive_lock.h"

namespace Processor {

namespace SingletonDetail {
struct Node;
// A link to a node also holds one counted reference to that node's owner.
struct Link {
  Node* node = nullptr;
  RefObject* owner = nullptr;
};
// previous: the next newer singleton; next: the next older one.
struct Node {
  RefObject* owner = nullptr;
  Link previous;
  Link next;
};
void RegisterNode(Node& node, RefObject* owner);
void UnlinkNode(Node& node) noexcept;
}  // namespace SingletonDetail

template <bool Linked>
class SingletonBase;

template <>
class SingletonBase<true> {
 protected:
  SingletonBase() = default;
  ~SingletonBase() = default;
  SingletonDetail::Node shutdown_node_;
};

template <class T, bool Linked>
class SingletonShutdown;

// Leaves the shutdown list before T's own destructor runs.
template <class T>
class SingletonShutdown<T, true> : public T, public SingletonBase<true> {
 protected:
  SingletonShutdown() = default;
  ~SingletonShutdown() override { SingletonDetail::UnlinkNode(this->shutdown_node_); }
};

template <class T, bool Linked>
class Singleton;

template <class T>
class Singleton<T, true> final : public SingletonShutdown<T, true> {
 public:
  // A counted reference to the instance, built on first use. A constructor that
  // throws leaves no instance behind; the exception passes to the caller.
  static T* GetInstance() {
    Common::LockGuard<RecursiveLock> hold(lock_);
    Singleton* instance = instance_.load(std::memory_order_acquire);
    if (instance == nullptr) {
      instance = new Singleton();
      SingletonDetail::RegisterNode(instance->shutdown_node_, instance);
      instance_.store(instance, std::memory_order_release);
    } else {
      instance->AddRef();
    }
    return instance;
  }

 private:
  Singleton() = default;
  ~Singleton() override = default;

  // A reference taken between the last decrement and this point keeps the
  // object: the count and the instance pointer are re-checked under the lock.
  void FinalRelease() noexcept override {
    {
      Common::LockGuard<RecursiveLock> hold(lock_);
      Singleton* self = this;
      if (this->RefCount() != 0 || !instance_.compare_exchange_strong(self, nullptr)) return;
    }
    delete this;
  }

  static inline std::atomic<Singleton*> instance_{nullptr};
  static inline constinit RecursiveLock lock_;
};

// Destroys every linked singleton, newest first, unless somebody still holds
// it; afterwards new singletons are no longer linked. Later calls do nothing.
void ShutdownSingletons();

// The exit step registered before main: when the processor library was used,
// raises the trace threshold to 6, shuts the singletons down and clears the
// processor-active flag.
void ProcessorShutdown();

// The shutdown list's state: 0 open, 1 shut down, 2 destroyed (for tests).
int ShutdownListState();

}  // namespace Processor

namespace Processor {

// Holds one reference to a singleton for a scope:
//   SingletonHold<Allocator> allocator;  allocator->Pop();
template <class T>
class SingletonHold {
 public:
  SingletonHold() : instance_(Singleton<T, true>::GetInstance()) {}
  ~SingletonHold() { instance_->Release(); }
  SingletonHold(const SingletonHold&) = delete;
  SingletonHold& operator=(const SingletonHold&) = delete;
  T* operator->() const noexcept { return instance_; }
  T& operator*() const noexcept { return *instance_; }

 private:
  T* instance_;
};

}  // namespace Processor
