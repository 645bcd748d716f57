/*
 * Makes directory trees, reads the calling user's ids from sudo's environment variables, checks
 * for a display and converts error text, keeping no state of its own.
 */
#include "run/util/setup_utils.h"

#include <libgen.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/error/error.h"
#include "core/text/utf.h"

int MakeDirs(const char* path, mode_t mode) {
  if (path == nullptr) return 1;
  if (std::strcmp(path, ".") == 0 || std::strcmp(path, "/") == 0) return 0;
  // dirname may write into its argument, so it gets a copy. For "/opt/a/b" the recursion stops at
  // "/", then mkdir runs for "/opt", "/opt/a" and "/opt/a/b", as each needs its parent.
  std::string copy = path;
  const std::string parent = dirname(copy.data());
  if (parent != path && MakeDirs(parent.c_str(), mode) != 0) return 1;
  if (mkdir(path, mode) == 0 || errno == EEXIST) return 0;
  return 1;
}

int GetSudoUid() {
  const char* value = std::getenv("SUDO_UID");
  if (value == nullptr) return 0;
  const int uid = std::atoi(value);
  return getpwuid(static_cast<uid_t>(uid)) != nullptr ? uid : 0;
}

int GetSudoGid() {
  const char* gid_text = std::getenv("SUDO_GID");
  const char* uid_text = std::getenv("SUDO_UID");
  if (gid_text == nullptr || uid_text == nullptr) return 0;
  const passwd* user = getpwuid(static_cast<uid_t>(std::atoi(uid_text)));
  const int gid = std::atoi(gid_text);
  // A mismatch also gives 0: SUDO_GID 100 with primary group 1000 is not taken over.
  return user != nullptr && user->pw_gid == static_cast<gid_t>(gid) ? gid : 0;
}

bool IsDisplaySet() { return std::getenv("DISPLAY") != nullptr; }

std::string GetErrorTextUtf8(const Common::Error& error) {
  std::string text;
  const Common::String wide = error.GetText();
  Utf16ToUtf8(text, wide.c_str(), wide.size());
  return text;
}
