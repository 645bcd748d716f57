#include "setup/entry/desktop_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/linux/safe_close.h"
#include "files/linux/safe_open.h"

namespace {

constexpr std::size_t kBufferSize = 4096;
// user-dirs.dirs holds a few lines; anything this large is not one.
constexpr std::uint64_t kMaxFileSize = 64 * 1024;
constexpr const char kKey[] = "XDG_DESKTOP_DIR=";
constexpr std::size_t kKeyLength = sizeof kKey - 1;

// The value of the first XDG_DESKTOP_DIR line, "$HOME" expanded, the closing quote and
// line end cut when the value was quoted.
void ReadDesktopLine(std::FILE* file, const std::string& home, std::string& out) {
  char line[1024];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strlen(line) <= kKeyLength || std::strncmp(line, kKey, kKeyLength) != 0) continue;
    const char* value = line + kKeyLength;
    if (*value == '"') ++value;
    if (std::strncmp(value, "$HOME", 5) == 0) {
      out = home.substr(0, kBufferSize - 1);
      value += 5;
    }
    out.append(value, std::min(std::strlen(value), kBufferSize - 1 - out.size()));
    if (out.size() >= 2 && out[out.size() - 2] == '"') out.resize(out.size() - 2);
    return;
  }
}

}  // namespace

int GetXdgDesktopDir(unsigned uid, std::string& out) {
  out.clear();
  const passwd* user = getpwuid(uid);
  if (user == nullptr || user->pw_dir == nullptr) return 1;
  return GetXdgDesktopDirOfHome(user->pw_dir, out);
}

int GetXdgDesktopDirOfHome(const std::string& home, std::string& out) {
  out.clear();
  // The file belongs to the user who called sudo: a FIFO or a device there must not hang
  // the root run, nor a huge file keep it reading.
  Common::UniqueFd fd = OpenRegularForReading(home + "/.config/user-dirs.dirs", kMaxFileSize);
  if (std::FILE* file = fd ? fdopen(fd.get(), "r") : nullptr) {
    fd.release();
    ReadDesktopLine(file, home, out);
    SafeFClose(file);
  }
  if (out.empty() || access(out.c_str(), R_OK) != 0) return 2;
  return 0;
}
