#include "core/catalogue/catalogue.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>

#include "core/catalogue/builtin_catalogue.h"

static_assert(std::endian::native == std::endian::little,
              "catalogue words are little-endian and read in place");

namespace {

// Constant-initialised: lookups made by other static initialisers work. No
// lock: a reader may see the previous catalogue, which stays valid
// because no catalogue is freed before the process ends.
constinit std::atomic<const std::uint8_t*> g_active{Common::CatalogueDetail::kBuiltinCatalogue};

// Taken (swapped to null) by the first lookup after it was installed, so it
// runs once; lookups made by the hook itself see null and go straight on.
constinit std::atomic<Common::FirstUseHook> g_firstUseHook{nullptr};

// Keeps errno as it was, also when the hook leaves by an exception.
struct ErrnoKeeper {
  int saved = errno;
  ~ErrnoKeeper() { errno = saved; }
};

std::uint32_t ReadWord(const std::uint8_t* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

const void* Lookup(MessageId id) {
  const std::uint8_t* catalogue = g_active.load(std::memory_order_acquire);
  if (!catalogue) return nullptr;
  const std::uint8_t* entry = catalogue + id;
  return entry + ReadWord(entry);
}

// Kept out of line so that the usual lookup needs no stack frame.
[[gnu::noinline]] const void* RunFirstUseHookThenLookup(Common::FirstUseHook hook, MessageId id) {
  if (g_firstUseHook.compare_exchange_strong(hook, nullptr)) {
    ErrnoKeeper keeper;
    hook();
  }
  return Lookup(id);
}

}  // namespace

const void* GetMessageString(MessageId id) {
  if (Common::FirstUseHook hook = g_firstUseHook.load(std::memory_order_acquire)) [[unlikely]]
    return RunFirstUseHookThenLookup(hook, id);
  return Lookup(id);
}

const char16_t* GetMessageStringW(MessageId id) {
  return static_cast<const char16_t*>(GetMessageString(id));
}

const char* GetMessageStringA(MessageId id) {
  return static_cast<const char*>(GetMessageString(id));
}

namespace Common {

const std::uint8_t* ActiveCatalogue() { return g_active.load(std::memory_order_acquire); }

bool IsInActiveCatalogue(const void* p) {
  const std::uint8_t* catalogue = g_active.load(std::memory_order_acquire);
  if (!catalogue || !p) return false;
  // std::less gives a total order even for pointers into unrelated objects.
  const auto* byte = static_cast<const std::uint8_t*>(p);
  std::less<const std::uint8_t*> before;
  return !before(byte, catalogue) && before(byte, catalogue + ReadWord(catalogue));
}

const std::uint8_t* BuiltinCatalogue() { return CatalogueDetail::kBuiltinCatalogue; }

void SetActiveCatalogue(const std::uint8_t* catalogue) {
  g_active.store(catalogue ? catalogue : CatalogueDetail::kBuiltinCatalogue,
                 std::memory_order_release);
}

void SetCatalogueFirstUseHook(FirstUseHook hook) {
  g_firstUseHook.store(hook, std::memory_order_release);
}

}  // namespace Common
