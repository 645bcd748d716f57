#include "resource/catalogue_loader.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/catalogue/catalogue.h"
#include "resource/language.h"
#include "resource/resource_files.h"

namespace {

constexpr std::uint64_t kTableEnd = Common::kFirstMessageId + 4ull * Common::kCatalogueEntryCount;
// Zero bytes behind every loaded catalogue: a text scan that starts inside the block
// ends at the latest there, whatever the text's width and alignment.
constexpr std::size_t kPadding = 4;

// Every catalogue loaded so far; kept (and never destroyed) until the exit handler
// frees them. Changed only under the language mutex.
std::vector<raw_data>& LoadedCatalogues() {
  static auto* loaded = new std::vector<raw_data>;
  return *loaded;
}

constinit std::atomic<bool> g_loaded{false};

std::uint32_t Word(const std::uint8_t* data, std::size_t offset) {
  std::uint32_t word;
  std::memcpy(&word, data + offset, sizeof word);
  return word;
}

// The block grown by the zero padding, or null.
raw_data Padded(raw_data data, std::uint32_t size) {
  void* grown = std::realloc(data.get(), std::size_t{size} + kPadding);
  if (grown == nullptr) return nullptr;
  data.release();
  std::memset(static_cast<std::uint8_t*>(grown) + size, 0, kPadding);
  return raw_data(static_cast<std::uint8_t*>(grown));
}

void UnloadAtExit() {
  LanguageState& state = GetLanguageState();
  Common::LockGuard<Common::Mutex> lock(state.mutex);
  RemoveLanguageListener(&ReloadMessageCatalogue);
  Common::SetActiveCatalogue(nullptr);
  LoadedCatalogues().clear();
}

// The catalogue's first-use hook: the listener's first call loads the catalogue of
// the detected language.
void LoadOnFirstUse() {
  if (g_loaded.load(std::memory_order_acquire)) return;
  // The state is made first, so that it is destroyed only after the exit handler ran.
  GetLanguageState();
  static const bool registered = (std::atexit(&UnloadAtExit), true);
  (void)registered;
  AddLanguageListener(&ReloadMessageCatalogue);
}

[[maybe_unused]] const bool g_hookInstalled =
    (Common::SetCatalogueFirstUseHook(&LoadOnFirstUse), true);

}  // namespace

// Referenced from the library's link options so that every program linking it gets
// the hook above installed.
extern "C" void mv_catalogue_loader_anchor() {}

bool IsUsableCatalogue(const std::uint8_t* data, std::uint32_t size) {
  if (data == nullptr || size <= 7) return false;
  if (Word(data, 0) != size || Word(data, 4) != Common::kCatalogueFormat) return false;
  if (size < kTableEnd) return false;
  for (std::uint64_t id = Common::kFirstMessageId; id < kTableEnd; id += 4) {
    const std::uint64_t start = id + Word(data, id);
    if (start < kTableEnd || start >= size) return false;
  }
  return true;
}

void ReloadMessageCatalogue() {
  std::uint32_t size = 0;
  raw_data data = ReadResourceFile(kCatalogueMemberName, size);
  if (data && !IsUsableCatalogue(data.get(), size)) data.reset();
  if (data) data = Padded(std::move(data), size);
  if (data) {
    const std::uint8_t* catalogue = data.get();
    LoadedCatalogues().push_back(std::move(data));
    Common::SetActiveCatalogue(catalogue);
  } else {
    Common::SetActiveCatalogue(nullptr);
  }
  g_loaded.store(true, std::memory_order_release);
}

std::string GetMessageCatalogueLanguage() {
  ResourceArchive::Archive* archive = GetResourceArchive();
  if (archive == nullptr) return "en";
  char code[16] = {};
  ResourceArchive::FindLanguage(archive, kCatalogueMemberName, code, sizeof code);
  return code;
}
