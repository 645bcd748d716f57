#include "core/cmdline/module_path.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

#include "core/linux/system_paths.h"

namespace {

constexpr std::size_t kPathBuffer = 4096;

// The loader names the main program by the argv[0] it was started with.
std::string LookUpLoaderName() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LookUpLoaderName), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  return info.dli_fname;
}

const std::string& LoaderName() {
  static const std::string name = LookUpLoaderName();
  return name;
}

// Recorded before main, while argv[0] is certainly the loader's.
[[maybe_unused]] const std::string& g_recorded = LoaderName();

std::string ReadSelfExe() {
  char buffer[kPathBuffer];
  const ssize_t n =
      readlink(Common::GetSystemPathC(Common::SystemPath::kProcSelfExe), buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

void AppendNormalizedPath(std::string& base, std::string_view path) {
  if (!path.empty() && path.front() == '/') base.assign(1, '/');
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      const std::size_t slash = base.rfind('/');
      if (slash == 0) {
        base.assign(1, '/');
      } else if (slash != std::string::npos) {
        base.resize(slash);
      }
      continue;
    }
    if (base.size() > 1) base.push_back('/');
    base.append(part);
  }
}

std::string GetModulePathA() {
  const std::string& name = LoaderName();
  if (name.find('/') == std::string::npos) return ReadSelfExe();
  std::string result;
  if (name.front() != '/') {
    char cwd[kPathBuffer];
    std::memset(cwd, 0, sizeof cwd);
    if (getcwd(cwd, sizeof cwd) == nullptr) return {};
    result = cwd;
  }
  AppendNormalizedPath(result, name);
  return result;
}

Common::String GetModulePath() {
  const std::string narrow = GetModulePathA();
  Common::String wide;
  wide.reserve(narrow.size());
  for (const char c : narrow) {
    const auto byte = static_cast<unsigned char>(c);
    wide.push_back(byte < 0x80 ? static_cast<char16_t>(byte)
                               : static_cast<char16_t>(0xF800 + byte));
  }
  return wide;
}
