/*
 * Keeps one process-wide list of back ends behind a mutex and reads settings through it.
 * Initialize adds the registry back end, GetString asks the back ends in list order until one
 * succeeds, and Uninitialize empties the list. The initialized flag changes under the same lock as
 * the list, so a reader never sees one without the other.
 */
#include "config/settings/settings.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

#include "config/settings/registry_accessor.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/diag/logging.h"
#include "core/diag/safe_assert.h"
#include "core/text/format_string.h"
#include "core/text/utf.h"
#include "core/threads/mutex.h"

namespace Settings {
namespace {

constexpr const char* kApiSource = "enterprise/common/settings/dll/api";

using AccessorList = std::vector<std::shared_ptr<ConstAccessor>>;
using Guard = Common::LockGuard<Common::Mutex>;

struct State {
  Common::Mutex mutex;
  AccessorList accessors;
  bool initialized = false;

  // At exit the back ends go as by Uninitialize, outside the lock.
  ~State() {
    AccessorList dropped;
    {
      Guard lock(mutex);
      dropped.swap(accessors);
      initialized = false;
    }
  }
};

State& GetState() {
  static State state;
  return state;
}

void Log(int level, const std::string& line) { Logging::LogText(line.c_str(), level); }

// The class name of a back end without its namespaces.
std::string TypeName(const ConstAccessor& accessor) {
  const char* mangled = typeid(accessor).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
  // The demangled text is malloc'ed, so it is freed here once name holds a copy; free accepts the
  // null of a failed call.
  std::free(demangled);
  // In "Settings::RegistryAccessor" the last colon is at index 9, so the short name starts at 10.
  const std::size_t colon = name.rfind(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

void LogRead(const ConstAccessor& accessor, const std::string& path, const Common::String& value) {
  Log(2, FormatStringA("[{0}::{1}] path: '{2}' value: '{3}'",
                       {TypeName(accessor), "Get", path, Common::ConvertToUtf8(value)}));
}

// The message of the error's head record only, without its causes.
void LogError(int level, const std::string& path, const Common::Error& error) {
  Log(level, FormatStringA("[Error] path: '{0}' error: {1}",
                           {path, Common::ConvertToUtf8(error.Message())}));
}

}  // namespace

std::uint32_t Initialize(Common::Error& error) {
  State& state = GetState();
  Guard lock(state.mutex);
  if (state.initialized) {
    // A second call keeps the one back end: a failing read would otherwise ask the
    // registry twice.
    SafeAssertFailed("!Initialized && \"Settings already initialized!\"", kApiSource, 127);
    error = Common::Error();
    return 0;
  }
  try {
    state.accessors.push_back(std::make_shared<RegistryAccessor>());
    // Set only once the back end is in the list: if making or adding it throws, the state stays
    // uninitialised. Calls are not counted, so one Uninitialize undoes any number of Initialize
    // calls.
    state.initialized = true;
  } catch (const Common::Error& e) {
    Log(2, Common::ConvertToUtf8(e.GetText()));
    error = e;
    return e.Code();
  }
  error = Common::Error();
  return 0;
}

void Uninitialize() {
  State& state = GetState();
  // Outlives the guard below, so a back end whose last reference is here is destroyed after the
  // mutex is released.
  AccessorList dropped;
  {
    Guard lock(state.mutex);
    dropped.swap(state.accessors);
    state.initialized = false;
  }
}

std::uint32_t GetString(const std::string& path, Common::String& value, Common::Error& error,
                        bool quiet) {
  std::string normalized = path;
  NormalizeSettingsPath(normalized);
  State& state = GetState();
  Common::Error result;
  {
    Guard lock(state.mutex);
    if (!state.initialized) {
      SafeAssertFailed("false", kApiSource, 185);
      result = Common::Error(
          kNotInitialized, GetMessageStringW(MSG_SETTINGS_NOT_INITIALIZED),
          Common::ErrorSite{Common::SiteFileBase(kApiSource) + 186, kApiSource, "GetString", 186});
    }
    // The flag test skips the loop after the error above, which then stays the result. The lock is
    // held throughout, so Uninitialize cannot drop a back end during its read.
    for (std::size_t i = 0; state.initialized && i < state.accessors.size(); ++i) {
      ConstAccessor& accessor = *state.accessors[i];
      result = accessor.Get(normalized, value);
      if (!result) {
        LogRead(accessor, normalized, value);
        break;
      }
      // Only the last back end's failure reaches the caller; earlier ones are just logged. With
      // two back ends, a failing first and a working second give a level 1 line, a level 2 line
      // and success.
      const bool last = i + 1 == state.accessors.size();
      if (!last) {
        LogError(1, normalized, result);
      } else if (quiet) {
        // A failed Get leaves value as it was, so this line shows what the caller passed in.
        LogRead(accessor, normalized, value);
      } else {
        LogError(4, normalized, result);
      }
    }
  }
  error = result;
  return result.Code();
}

}  // namespace Settings
