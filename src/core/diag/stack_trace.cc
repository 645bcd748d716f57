// Stack walking and debugger detection for the safe-assert facility.
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/diag/safe_assert.h"
#include "core/diag/stack_format.h"
#include "core/linux/system_paths.h"
#include "core/linux/unique_fd.h"

namespace {

// __cxa_demangle and backtrace_symbols both return malloc blocks, so the owning pointers below
// must end in free() and not in delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// The demangled name, or the raw one when it is not a mangled name.
std::string Demangle(const std::string& name) {
  int status = 0;
  std::unique_ptr<char, FreeDeleter> demangled(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status));
  // A non-zero status also covers plain C names and the empty name of an unresolved frame; both
  // come back unchanged.
  if (status != 0 || !demangled) return name;
  return demangled.get();
}

}  // namespace

void FormatStackLine(const char* symbol_line, char* out, std::size_t size) {
  // Searching for the last '(' keeps a module path that itself contains a parenthesis in one
  // piece.
  const char* open = std::strrchr(symbol_line, '(');
  const char* close = open != nullptr ? std::strchr(open, ')') : nullptr;
  if (close == nullptr) {
    std::snprintf(out, size, "%-40s", symbol_line);
    return;
  }
  // While plus equals open, no offset has been found; otherwise the last '+' wins.
  // "prog(_ZN1a1bEv+0x1f) [0x401234]" splits into module "prog", function "a::b()", offset "0x1f"
  // and tail "[0x401234]".
  const char* plus = open;
  for (const char* p = open; p < close; ++p) {
    if (*p == '+') plus = p;
  }
  const std::string module(symbol_line, open);
  const char* name_end = plus != open ? plus : close;
  const std::string function = Demangle(std::string(open + 1, name_end));
  const char* tail = close + 1;
  while (*tail == ' ') ++tail;
  if (plus != open) {
    const std::string offset(plus + 1, close);
    std::snprintf(out, size, "%-30s ( %-40s  + %-6s) %s", module.c_str(), function.c_str(),
                  offset.c_str(), tail);
  } else {
    std::snprintf(out, size, "%-30s ( %-40s    %-6s) %s", module.c_str(), function.c_str(), "",
                  tail);
  }
}

// Kept out of line: frame 0 of every walk is this function, which callers skip.
__attribute__((noinline)) bool WalkStackTrace(const StackWalker& walker) {
  if (walker.frame_limit <= 0 || walker.callback == nullptr) return false;
  std::vector<void*> frames(static_cast<std::size_t>(walker.frame_limit));
  const int count = backtrace(frames.data(), walker.frame_limit);
  if (count <= 0) return false;
  // The pointer array and its strings share one block, so a single free() releases both. The
  // result is null when memory runs out, and the loop then prints bare addresses.
  std::unique_ptr<char*, FreeDeleter> symbols(backtrace_symbols(frames.data(), count));
  bool result = false;
  for (int i = 0; i < count; ++i) {
    char line[4096];
    if (symbols) {
      FormatStackLine(symbols.get()[i], line, sizeof line);
    } else {
      std::snprintf(line, sizeof line, "%-40p", frames[static_cast<std::size_t>(i)]);
    }
    result = walker.callback(i, line, walker.context);
    if (!result) break;
  }
  return result;
}

bool IsDebuggerAttached() {
  // One byte more than the loop may read, which leaves room for the terminator that strstr needs.
  char text[1025];
  std::size_t got = 0;
  {
    const Common::UniqueFd fd(
        open(Common::GetSystemPathC(Common::SystemPath::kProcSelfStatus), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    while (got < 1024) {
      // One read may deliver only part of the text, so reading goes on until 1024 bytes, the end
      // of the file or an error.
      const ssize_t n = read(fd.get(), text + got, 1024 - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  text[got] = '\0';
  const char* field = std::strstr(text, "TracerPid:");
  if (field == nullptr) return false;
  // strtol skips the tab after the colon: "TracerPid:\t0" gives false and "TracerPid:\t812" gives
  // true.
  return std::strtol(field + std::strlen("TracerPid:"), nullptr, 10) != 0;
}
