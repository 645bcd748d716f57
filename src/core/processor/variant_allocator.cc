/*
 * Recycles string objects through two fixed-size stacks, one per string type, held in a
 * process-wide singleton. Each static entry point takes a hold on the singleton, then pops or
 * pushes under its mutex, and falls back to new or delete when the stack is empty or full. Entries
 * below count are idle and owned by the pool; a popped string belongs to the caller until it is
 * freed here.
 */
#include "core/processor/variant_allocator.h"

namespace Processor {

using AllocatorHold = SingletonHold<Variant::Allocator>;

// Deletes idle strings only; those still handed out are not tracked.
Variant::Allocator::~Allocator() {
  for (int i = 0; i < strings_.count.load(); ++i) delete strings_.items[i];
  for (int i = 0; i < narrow_.count.load(); ++i) delete narrow_.items[i];
}

// The counts are read before the lock and again under it: a race only turns a
// pool hit into a new allocation, or a return into a deletion.
template <class S>
S* Variant::Allocator::Pop(Pool<S>& pool) noexcept {
  if (pool.count.load(std::memory_order_relaxed) == 0) return nullptr;
  Common::LockGuard<Common::Mutex> lock(ObjectMutex());
  const int count = pool.count.load(std::memory_order_relaxed);
  if (count == 0) return nullptr;
  // With 3 idle items, count becomes 2 and the caller gets items[2]. The old pointer stays in its
  // slot but lies outside the owned range.
  pool.count.store(count - 1, std::memory_order_relaxed);
  return pool.items[count - 1];
}

template <class S>
bool Variant::Allocator::Push(Pool<S>& pool, S* item) noexcept {
  // False leaves ownership with the caller, which then deletes the item.
  if (pool.count.load(std::memory_order_relaxed) >= kPoolSize) return false;
  Common::LockGuard<Common::Mutex> lock(ObjectMutex());
  const int count = pool.count.load(std::memory_order_relaxed);
  if (count >= kPoolSize) return false;
  pool.items[count] = item;
  pool.count.store(count + 1, std::memory_order_relaxed);
  return true;
}

String* Variant::Allocator::NewString(const icu::UnicodeString& text) {
  AllocatorHold allocator;
  if (String* pooled = allocator->Pop(allocator->strings_)) {
    *pooled = text;
    return pooled;
  }
  return new String(text);
}

void Variant::Allocator::FreeString(String* string) noexcept {
  if (string == nullptr) return;
  AllocatorHold allocator;
  string->remove();  // a bogus string becomes a valid empty one; others keep their buffer
  if (!allocator->Push(allocator->strings_, string)) delete string;
}

std::string* Variant::Allocator::NewNarrowString(std::string_view text) {
  AllocatorHold allocator;
  if (std::string* pooled = allocator->Pop(allocator->narrow_)) {
    pooled->assign(text);
    return pooled;
  }
  return new std::string(text);
}

void Variant::Allocator::FreeNarrowString(std::string* string) noexcept {
  if (string == nullptr) return;
  AllocatorHold allocator;
  // Emptied before Push, because another thread may pop the string as soon as Push releases the
  // lock.
  string->clear();
  if (!allocator->Push(allocator->narrow_, string)) delete string;
}

int Variant::Allocator::PooledStringCount() {
  AllocatorHold allocator;
  Common::LockGuard<Common::Mutex> lock(allocator->ObjectMutex());
  return allocator->strings_.count.load();
}

int Variant::Allocator::PooledNarrowStringCount() {
  AllocatorHold allocator;
  Common::LockGuard<Common::Mutex> lock(allocator->ObjectMutex());
  return allocator->narrow_.count.load();
}

}  // namespace Processor
