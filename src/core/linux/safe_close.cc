/*
 * Looks up the C library's close and fclose by name, keeps their addresses in atomics and calls
 * them through these. SafeClose and SafeFClose take the same path: resolve at first use, call,
 * then test the result and errno, and follow the start-up mode on a bad descriptor. Two
 * process-wide flags, one for sweeps and one for forked children, silence that reaction but not
 * the call itself. Resolving before a fork spares the child the dynamic loader.
 */
#include "core/linux/safe_close.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

using CloseFunction = int (*)(int);
using FcloseFunction = int (*)(std::FILE*);

// Null until resolved. Threads that resolve at the same time store the same address, so no lock is
// needed.
std::atomic<CloseFunction> g_libc_close{nullptr};
std::atomic<FcloseFunction> g_libc_fclose{nullptr};
std::atomic<int> g_in_forked_child{0};
std::atomic<int> g_checks_suspended{0};

// Fixed before main by the initialiser below; the local static keeps it right for
// callers in other start-up code too.
SafeCloseMode ModeAtStartup() {
  static const SafeCloseMode mode = ParseSafeCloseMode(std::getenv("TOLVANE_SAFE_CLOSE"));
  return mode;
}
[[maybe_unused]] const SafeCloseMode g_mode_initialiser = ModeAtStartup();

void* ResolveFromLibc(const char* name) {
  // The library is named so that the lookup starts there and not at a close defined by the program
  // itself. On success the handle stays open, which keeps the address valid.
  void* library = dlopen("libc.so.6", RTLD_NOW);
  if (library == nullptr) return nullptr;
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) dlclose(library);
  return symbol;
}

void DebugTrap() { std::raise(SIGTRAP); }

// A failed resolution: the call cannot be made at all.
[[noreturn]] void CannotClose() {
  // Abort follows even when a debugger continues after the trap, since there is no function to
  // call.
  if (ModeAtStartup() == SafeCloseMode::Break) DebugTrap();
  std::abort();
}

bool ChecksApply(int result) {
  // The result is tested first because errno means nothing after a success. EOF from fclose is
  // nonzero too.
  return result != 0 && errno == EBADF && g_in_forked_child.load() == 0 &&
         g_checks_suspended.load() == 0;
}

// A descriptor that was not open was closed, or a close function is missing.
void FollowMode() {
  // Raising the trap may change errno, and the caller must see the value that close left.
  const int saved_errno = errno;
  switch (ModeAtStartup()) {
    case SafeCloseMode::Break:
      DebugTrap();
      break;
    case SafeCloseMode::Abort:
      std::abort();
    case SafeCloseMode::Off:
      break;
  }
  errno = saved_errno;
}

}  // namespace

SafeCloseMode ParseSafeCloseMode(const char* value) {
  if (value == nullptr) return SafeCloseMode::Abort;
  // Looks for the word anywhere in the value, and "break" is tested first: "abort,break" gives
  // Break.
  if (std::strstr(value, "break") != nullptr) return SafeCloseMode::Break;
  if (std::strstr(value, "abort") != nullptr) return SafeCloseMode::Abort;
  return SafeCloseMode::Off;
}

SafeCloseMode CurrentSafeCloseMode() { return ModeAtStartup(); }

void ResolveLibcClose() {
  if (g_libc_close.load() == nullptr) {
    g_libc_close.store(reinterpret_cast<CloseFunction>(ResolveFromLibc("close")));
  }
}

void ResolveLibcFclose() {
  if (g_libc_fclose.load() == nullptr) {
    g_libc_fclose.store(reinterpret_cast<FcloseFunction>(ResolveFromLibc("fclose")));
  }
}

void ResolveLibcCloseFunctions() {
  ResolveLibcClose();
  // In mode Off a failure passes here without effect; a later SafeClose tries again and aborts if
  // it still finds nothing.
  if (g_libc_close.load() == nullptr) FollowMode();
  ResolveLibcFclose();
  if (g_libc_fclose.load() == nullptr) FollowMode();
}

int SafeClose(int fd) {
  ResolveLibcClose();
  const CloseFunction libc_close = g_libc_close.load();
  if (libc_close == nullptr) CannotClose();
  const int result = libc_close(fd);
  // Nothing that could change errno may come between the call and this test.
  if (ChecksApply(result)) FollowMode();
  return result;
}

int SafeFClose(std::FILE* stream) {
  if (stream == nullptr) {  // the C library would crash on it
    errno = EINVAL;
    return EOF;
  }
  ResolveLibcFclose();
  const FcloseFunction libc_fclose = g_libc_fclose.load();
  if (libc_fclose == nullptr) CannotClose();
  const int result = libc_fclose(stream);
  if (ChecksApply(result)) FollowMode();
  return result;
}

// A flag, not a counter: the first resume ends all nested suspensions, and other threads are
// affected as well.
void SafeCloseSuspendChecks() { g_checks_suspended.store(1); }
void SafeCloseResumeChecks() { g_checks_suspended.store(0); }

// Separate from the suspend flag, so resuming checks after a sweep in the child does not bring the
// reaction back there.
void SetInForkedChild() { g_in_forked_child.store(1); }
void ClearInForkedChild() { g_in_forked_child.store(0); }
