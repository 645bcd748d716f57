/*
 * Reads accounts with getpwuid_r and keeps the records in a map by user id. GetUserInfo holds the
 * cache's mutex during the database lookup too, so other callers wait for it. Once the cache is
 * destroyed at exit, calls go straight to LookupUserInfo.
 */
#include "files/linux/user_info.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <vector>

#include "core/threads/mutex.h"

namespace {

constexpr long kMaxBufferSize = 1048576;
constexpr std::time_t kCacheSeconds = 20;

struct CachedUser {
  UserInfo info;
  std::time_t when = 0;
};

struct UserCache {
  Common::Mutex mutex;
  std::map<unsigned, CachedUser> users;
  ~UserCache();
};

// Stands outside UserCache so that it can still be read after the cache's destructor has run.
bool g_cache_destroyed = false;

UserCache::~UserCache() { g_cache_destroyed = true; }

UserCache& Cache() {
  static UserCache cache;
  return cache;
}

}  // namespace

UserInfo::UserInfo(const passwd* entry) {
  if (entry == nullptr) return;
  uid = static_cast<int>(entry->pw_uid);
  gid = static_cast<int>(entry->pw_gid);
  name = entry->pw_name != nullptr ? entry->pw_name : "";
  gecos = entry->pw_gecos != nullptr ? entry->pw_gecos : "";
  home = entry->pw_dir != nullptr ? entry->pw_dir : "";
  shell = entry->pw_shell != nullptr ? entry->pw_shell : "";
}

bool LookupUserInfo(unsigned uid, UserInfo& out) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size < 1 || size > kMaxBufferSize) size = 16384;
  std::vector<char> buffer;
  passwd entry{};
  passwd* result = nullptr;
  for (;;) {
    buffer.resize(static_cast<std::size_t>(size));
    const int rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result);
    // ERANGE means the buffer was too small. From 16384 the size doubles up to a last try with
    // 2097152 bytes.
    if (rc == ERANGE && size <= kMaxBufferSize) {
      size *= 2;
      continue;
    }
    const bool found = rc == 0 && result == &entry;
    // The strings of `entry` point into `buffer`, so they are copied before it goes.
    out = UserInfo(found ? &entry : nullptr);
    return found;
  }
}

bool GetUserInfo(unsigned uid, UserInfo& out, bool forceRefresh) {
  if (g_cache_destroyed) return LookupUserInfo(uid, out);
  UserCache& cache = Cache();
  Common::LockGuard<Common::Mutex> lock(cache.mutex);
  const std::time_t now = std::time(nullptr);
  auto it = cache.users.find(uid);
  // A record exactly 20 seconds old is still used.
  if (it == cache.users.end() || forceRefresh || it->second.when < now - kCacheSeconds) {
    LookupUserInfo(uid, out);
    cache.users[uid] = CachedUser{out, now};
  } else {
    out = it->second.info;
  }
  return out.uid != -1 || !out.name.empty();
}

std::string HomeForChildren() {
  if (geteuid() != 0) return std::string();
  UserInfo root;
  if (GetUserInfo(0, root, false) && !root.home.empty()) return root.home;
  return "/";
}
