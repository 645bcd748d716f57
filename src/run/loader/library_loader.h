// The loader of the run-time libraries (popt, newt with slang, OpenSSL): libraries loaded
// with dlopen into a table of handles, in the order of loading, and the lookup through
// which every bound entry point (bound_names.h) finds its function on the first call.
//
//   if (!TryLoadLibraryList({"libpopt.so", "libpopt.so.0"})) ForceLoadLibrary(path);
//   auto* help = static_cast<poptOption*>(BoundData("poptHelpOptions"));
//
// Handles are never closed: the libraries stay loaded until the process ends.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

// The table's size; the program records at most five (popt, slang, newt, libcrypto, libssl).
inline constexpr std::size_t kLibraryHandleSlots = 7;

// The machine's names of popt and newt, tried in this order.
inline constexpr std::initializer_list<const char*> kMachinePoptNames = {"libpopt.so",
                                                                         "libpopt.so.0"};
inline constexpr std::initializer_list<const char*> kMachineNewtNames = {"libnewt.so",
                                                                         "libnewt.so.0.52"};

// dlopen with RTLD_NOW; the handle is recorded when it loads.
bool TryLoadLibrary(const std::string& path);
// TryLoadLibrary on each name in order, up to the first that loads; false when none does.
bool TryLoadLibraryList(std::initializer_list<const char*> names);
// dlopen with RTLD_LAZY; when it fails, dlerror's text and a newline on standard error and
// the process ends with exit status 255. The recorded handle.
void* ForceLoadLibrary(const std::string& path);
// The handle of a library of that soname already mapped into the process (linked, or
// loaded before), recorded; null when none is. A library mapped twice would be two
// instances with two states, so a copy is loaded only when this gives null.
void* RecordLoadedLibrary(const char* soname);

// The address of the name in the recorded libraries, looked up in the order of loading.
// When none has it: "Symbol not found: <name>" on standard error, exit status 1.
void* ResolveLazySymbol(const char* name);
// A data object of the recorded libraries, looked up like a function and kept.
void* BoundData(const char* name);

// The recorded handles, in the order of loading (for tests).
std::size_t LoadedLibraryCount();
void* LoadedLibraryHandle(std::size_t index);
