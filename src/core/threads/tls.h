// Thread-local storage: any number of thread-local slots on top of one POSIX
// thread-specific key. Each thread owns a map from slot index to {value,
// destructor}; the thread's values are destroyed when it ends (the main thread's
// at process exit). TlsObject is the handle code keeps for one slot.
//
//   void FreeState(void* p) { delete static_cast<State*>(p); }
//   Common::TlsObject state_slot(&FreeState, nullptr);     // a start-up initialiser
//   if (state_slot.Get() == nullptr) state_slot.Set(new State);
#pragma once

#include <pthread.h>

#include <cstdint>

namespace Common {

namespace Tls {

using Key = pthread_key_t;
using Destructor = void (*)(void* value);

// The invalid key.
inline constexpr Key OUT_OF_INDEXES = static_cast<Key>(~Key{0});

// Thin wrappers of the POSIX key calls; the invalid key is a failed check.
Key AllocIndex(Destructor destructor) noexcept;  // OUT_OF_INDEXES on failure
void FreeIndex(Key key) noexcept;
void* GetValue(Key key) noexcept;
bool SetValue(Key key, void* value) noexcept;

// This thread's value of a slot: null when unset, after shut-down, or when the
// thread's map cannot be had.
void* GetSlot(std::uint32_t index) noexcept;
// Stores value and destructor for this thread. A value stored before is replaced
// without being destroyed. False after shut-down or without a map.
bool SetSlot(std::uint32_t index, void* value, Destructor destructor) noexcept;
// Removes this thread's entry, destroying a non-null value. False after shut-down.
bool ResetSlot(std::uint32_t index);

// The exit handler (registered at start-up): destroys the calling thread's
// values once; from then on no slot can be read or written.
void Shutdown();

}  // namespace Tls

class TlsObject {
 public:
  // Takes the next slot index and stores `initial_value` for the constructing
  // thread; throws Common::Error code 6 "Creation has failed." when it cannot.
  // Slot objects are made by start-up initialisers, before other threads exist.
  TlsObject(Tls::Destructor destructor, void* initial_value);
  TlsObject(const TlsObject&) = delete;
  TlsObject& operator=(const TlsObject&) = delete;

  void* Get() const noexcept { return Tls::GetSlot(index_); }
  bool Set(void* value) noexcept { return Tls::SetSlot(index_, value, destructor_); }
  bool Reset() { return Tls::ResetSlot(index_); }
  std::uint32_t Index() const noexcept { return index_; }

 private:
  std::uint32_t index_;
  Tls::Destructor destructor_;
};

}  // namespace Common
