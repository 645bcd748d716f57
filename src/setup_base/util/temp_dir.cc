/*
 * Settles the directory for temporary files and builds paths in it. ResolveTempDirOption turns a
 * given option into an absolute path without links, or stores the default. GetTempDir has the same
 * default, so paths can be built before that call.
 */
#include "setup_base/util/temp_dir.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "setup_base/errors/installer_error.h"
#include "setup_base/options/setup_options.h"

namespace {}  // namespace

void ResolveTempDirOption() {
  TextOption& option = Options().tmpDir;
  if (!option) {
    option = Common::GetSystemPath(Common::SystemPath::kDefaultTempDir);
    return;
  }
  char resolved[PATH_MAX];
  if (realpath(option->c_str(), resolved) == nullptr) {
    // Saved first, since the message lookup may change errno.
    const int error_number = errno;
    RaiseFatalMessage(GetMessageStringW(MSG_TEMP_DIR_RESOLVE_FAILED), option->c_str(),
                      std::strerror(error_number));
  }
  option = resolved;
}

std::string GetTempDir() {
  const TextOption& option = Options().tmpDir;
  return option ? *option : Common::GetSystemPath(Common::SystemPath::kDefaultTempDir);
}

std::string MakeTempPath(const char* name) {
  return GetTempDir() + "/" + (name != nullptr ? name : "");
}
