/*
 * Multiplexes many thread-local slots over one pthread key, whose value in each thread is a map
 * from slot index to value and destructor. The key and a thread's map are created on first slot
 * access. A thread's values are destroyed when pthreads runs the key's destructor at thread exit,
 * or by Shutdown for the thread that calls it. After Shutdown, slot calls return null or false.
 * The key functions wrap pthreads directly and work without the map.
 */
#include "core/threads/tls.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/diag/safe_assert.h"
#include "core/error/error.h"

namespace Common {

namespace {

constexpr const char* kKeySource = "core/common/unix/tls_unix";
constexpr const char* kSlotSource = "core/common/tls_impl";

struct SlotEntry {
  void* value;
  Tls::Destructor destructor;
};
using SlotMap = std::map<std::uint32_t, SlotEntry>;

std::atomic<Tls::Key> process_key{0};  // 0: not created yet
std::atomic<bool> shut_down{false};
std::atomic<bool> shutdown_ran{false};
std::atomic<std::uint32_t> next_slot_index{0};

// Needs a non-null map: pthreads skips the key destructor for null values, and Shutdown tests
// before calling.
void DestroyMap(void* raw) {
  auto* map = static_cast<SlotMap*>(raw);
  for (const auto& [index, entry] : *map) {
    if (entry.value != nullptr && entry.destructor != nullptr) entry.destructor(entry.value);
  }
  delete map;
}

// The process key, created on first use and installed by compare-and-swap;
// 0 when it cannot be created.
Tls::Key ProcessKey() noexcept {
  Tls::Key key = process_key.load();
  if (key != 0) return key;
  key = Tls::AllocIndex(&DestroyMap);
  // For example, if pthreads hands out 0, a second call may give 1; 0 is freed only afterwards, so
  // it cannot be handed out again by that call.
  if (key == 0) {  // 0 means "not created": take another one and give 0 back
    const Tls::Key second = Tls::AllocIndex(&DestroyMap);
    Tls::FreeIndex(0);
    key = second;
  }
  if (key == Tls::OUT_OF_INDEXES) return 0;
  Tls::Key expected = 0;
  // When another thread installs its key first, expected receives that key, and the unused one is
  // freed.
  if (process_key.compare_exchange_strong(expected, key)) return key;
  Tls::FreeIndex(key);
  return expected;
}

// The calling thread's map, created empty on its first access.
SlotMap* ThreadMap() noexcept {
  const Tls::Key key = ProcessKey();
  if (key == 0) return nullptr;
  auto* map = static_cast<SlotMap*>(pthread_getspecific(key));
  if (map != nullptr) return map;
  map = new (std::nothrow) SlotMap;
  if (map != nullptr && pthread_setspecific(key, map) != 0) {
    delete map;
    map = nullptr;
  }
  return map;
}

void ShutdownAtExit() { Tls::Shutdown(); }

// Runs before the exit-time destruction of everything constructed after start-up.
const bool shutdown_registered = (std::atexit(&ShutdownAtExit), true);

}  // namespace

namespace Tls {

Key AllocIndex(Destructor destructor) noexcept {
  Key key = 0;
  if (pthread_key_create(&key, destructor) != 0) return OUT_OF_INDEXES;
  return key;
}

void FreeIndex(Key key) noexcept {
  if (key == OUT_OF_INDEXES) {
    MV_SAFE_ASSERT_AT("key != Common::Tls::OUT_OF_INDEXES", kKeySource);
    return;
  }
  pthread_key_delete(key);
}

void* GetValue(Key key) noexcept {
  if (key == OUT_OF_INDEXES) {
    MV_SAFE_ASSERT_AT("key != Common::Tls::OUT_OF_INDEXES", kKeySource);
    return nullptr;
  }
  return pthread_getspecific(key);
}

bool SetValue(Key key, void* value) noexcept {
  if (key == OUT_OF_INDEXES) {
    MV_SAFE_ASSERT_AT("key != Common::Tls::OUT_OF_INDEXES", kKeySource);
    return false;
  }
  return pthread_setspecific(key, value) == 0;
}

void* GetSlot(std::uint32_t index) noexcept {
  if (shut_down.load()) return nullptr;
  SlotMap* map = ThreadMap();
  if (map == nullptr) {
    MV_SAFE_ASSERT_AT("container", kSlotSource);
    return nullptr;
  }
  // A slot never set in this thread and one holding null look the same to the caller.
  auto it = map->find(index);
  return it == map->end() ? nullptr : it->second.value;
}

bool SetSlot(std::uint32_t index, void* value, Destructor destructor) noexcept {
  if (shut_down.load()) return false;
  SlotMap* map = ThreadMap();
  if (map == nullptr) {
    MV_SAFE_ASSERT_AT("container", kSlotSource);
    return false;
  }
  // Inserting a new index allocates, and this function is noexcept, so the exception must stop
  // here. An existing entry is overwritten without running its destructor; ResetSlot is the call
  // that destroys the old value.
  try {
    (*map)[index] = SlotEntry{value, destructor};
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool ResetSlot(std::uint32_t index) {
  if (shut_down.load()) return false;
  SlotMap* map = ThreadMap();
  if (map == nullptr) return true;
  auto it = map->find(index);
  if (it == map->end()) return true;
  const SlotEntry entry = it->second;
  map->erase(it);  // before the destructor, which may use the slots again
  if (entry.value != nullptr && entry.destructor != nullptr) entry.destructor(entry.value);
  return true;
}

void Shutdown() {
  if (shutdown_ran.exchange(true)) return;
  const Key key = process_key.load();
  if (key != 0) {
    void* map = pthread_getspecific(key);
    // Cleared before the destructors run: one that uses slots then gets a fresh map, not the one
    // being iterated. Slots still work at that point because shut_down is set last.
    pthread_setspecific(key, nullptr);
    if (map != nullptr) DestroyMap(map);
  }
  shut_down.store(true);
}

}  // namespace Tls

// Indexes come from a counter and are not reused. The initial value is stored for the constructing
// thread only; other threads read null until they set their own. Construction after Shutdown
// throws, because SetSlot then returns false.
TlsObject::TlsObject(Tls::Destructor destructor, void* initial_value)
    : index_(next_slot_index.fetch_add(1)), destructor_(destructor) {
  if (!Tls::SetSlot(index_, initial_value, destructor_)) {
    throw Error(6, GetMessageStringW(MSG_CREATION_FAILED),
                MV_ERROR_SITE_IN("core/common/tls", "TlsObject"));
  }
}

}  // namespace Common
