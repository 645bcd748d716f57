#include "run/loader/library_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

// Filled on the main thread before any other thread exists; read by every lookup.
struct HandleTable {
  std::array<void*, kLibraryHandleSlots> slots{};
  std::size_t used = 0;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

void Record(void* handle) {
  HandleTable& table = Table();
  if (table.used < table.slots.size()) table.slots[table.used++] = handle;
}

std::atomic<bool> exiting{false};

// Ends the process after a loader failure. exit() runs the handlers that remove the run's
// temporary files and close the screen; a failure inside one of them (a screen function
// missing while the screen closes) ends the process at once.
[[noreturn]] void EndProcess(int status) {
  if (exiting.exchange(true)) _exit(status);
  std::exit(status);
}

}  // namespace

bool TryLoadLibrary(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW);
  if (handle == nullptr) return false;
  Record(handle);
  return true;
}

bool TryLoadLibraryList(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (TryLoadLibrary(name)) return true;
  }
  return false;
}

void* ForceLoadLibrary(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY);
  if (handle == nullptr) {
    const char* reason = dlerror();
    std::fprintf(stderr, "%s\n", reason != nullptr ? reason : path.c_str());
    EndProcess(-1);
  }
  Record(handle);
  return handle;
}

void* RecordLoadedLibrary(const char* soname) {
  void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) Record(handle);
  return handle;
}

void* ResolveLazySymbol(const char* name) {
  const HandleTable& table = Table();
  for (std::size_t i = 0; i < table.used; ++i) {
    if (void* address = dlsym(table.slots[i], name)) return address;
    dlerror();
  }
  std::fprintf(stderr, "Symbol not found: %s\n", name);
  EndProcess(1);
}

void* BoundData(const char* name) {
  static std::mutex mutex;
  static auto* found = new std::map<std::string, void*>;  // kept until the process ends
  std::lock_guard<std::mutex> hold(mutex);
  void*& address = (*found)[name];
  if (address == nullptr) address = ResolveLazySymbol(name);
  return address;
}

std::size_t LoadedLibraryCount() { return Table().used; }

void* LoadedLibraryHandle(std::size_t index) {
  return index < Table().used ? Table().slots[index] : nullptr;
}

// The slow path of the generated entry points: the address the entry keeps and jumps to.
extern "C" void* MvResolveLazySymbol(const char* name) { return ResolveLazySymbol(name); }
