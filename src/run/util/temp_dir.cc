#include "run/util/temp_dir.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/errors/installer_error.h"
#include "run/options/setup_options.h"

void ResolveTempDirOption() {
  TextOption& option = Options().tmpDir;
  if (!option) {
    option = Common::GetSystemPath(Common::SystemPath::kDefaultTempDir);
    return;
  }
  char resolved[PATH_MAX];
  if (realpath(option->c_str(), resolved) == nullptr) {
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

namespace {

[[noreturn]] void RaiseTempFileError(const std::string& path, int error_number) {
  const std::string text =
      FormatTextArgs2(LocalText(GetMessageStringW(MSG_CREATE_TEMP_FILE_FAILED), 0), path.c_str(),
                      std::strerror(error_number));
  RaiseFatalError("%s", text.c_str());
}

}  // namespace

std::FILE* CreateAnonymousTempFile() {
  const std::string pattern = MakeTempPath("mvsetup.XXXXXX");
  std::string path = pattern;
  const int fd = mkstemp(path.data());
  if (fd < 0) RaiseTempFileError(pattern, errno);
  std::FILE* stream = fdopen(fd, "w+");
  if (stream == nullptr) {
    const int error_number = errno;
    // The name must not outlive a failure either.
    unlink(path.c_str());
    SafeClose(fd);
    RaiseTempFileError(path, error_number);
  }
  unlink(path.c_str());
  return stream;
}
