// Account lookup by user id with a short-lived cache (20 seconds), used for the per-user
// registry directory and the like.
//
//   UserInfo user;
//   if (GetUserInfo(getuid(), user, false)) home = user.home;
#pragma once

#include <pwd.h>

#include <string>

struct UserInfo {
  int uid = -1;
  int gid = -1;
  std::string name;
  std::string gecos;
  std::string home;
  std::string shell;

  UserInfo() = default;
  // Null gives the absent-account record (uid and gid -1, empty texts).
  explicit UserInfo(const passwd* entry);
};

// True when the account exists; `out` is the account's record or the absent-account
// record. A lookup younger than 20 seconds is answered from the cache (absent accounts
// included) unless `forceRefresh` is set.
bool GetUserInfo(unsigned uid, UserInfo& out, bool forceRefresh);

// One uncached password-database lookup.
bool LookupUserInfo(unsigned uid, UserInfo& out);

// The HOME every command this process starts gets when the process runs as root: root's
// own home from the account database ("/" without an entry), whatever HOME the caller left
// (sudo -E, su -m), so that what a tool reads from HOME (rpm's ~/.rpmmacros and ~/.popt)
// is root's. Empty when the process does not run as root: the inherited HOME stays. An
// explicit HOME given for one command still wins.
std::string HomeForChildren();
