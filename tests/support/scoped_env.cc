/*
 * Constructors save the old state before changing it and destructors write it back, so overlapping
 * scopes on the same state must end in reverse order.
 */
#include "support/scoped_env.h"

#include <stdlib.h>
#include <sys/stat.h>

#include "core/linux/system_paths_override.h"

namespace test_support {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // An unset variable leaves previous_ empty and is removed again later, while one set to "" comes
  // back as "". The text is copied because setenv may invalidate getenv's pointer.
  if (const char* old = getenv(name_.c_str())) previous_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedSystemPath::ScopedSystemPath(Common::SystemPath which, std::string path)
    : which_(which), previous_(Common::GetSystemPath(which)) {
  Common::OverrideSystemPath(which, std::move(path));
}

ScopedSystemPath::~ScopedSystemPath() { Common::OverrideSystemPath(which_, previous_); }

// umask returns the old mask as it sets the new one: with 022 in force, a mask of 0 stores 022.
ScopedUmask::ScopedUmask(mode_t mask) : previous_(umask(mask)) {}

ScopedUmask::~ScopedUmask() { umask(previous_); }

}  // namespace test_support
