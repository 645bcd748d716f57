/*
 * Settles the temporary directory in one shared option and builds paths and files from it.
 * ResolveTempDirOption writes that option, and the other functions read it at each call, so a path
 * built earlier may still hold an unresolved link. A failure to resolve the directory or to make a
 * file is raised as a fatal error, not returned.
 */
#include "run/util/temp_dir.h"

#include <fcntl.h>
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
  // A file that never has a name: nobody can reach it in the directory, and a killed run
  // leaves nothing there.
  std::string path;
  int fd = open(GetTempDir().c_str(), O_TMPFILE | O_RDWR, 0600);
  // EISDIR is what a kernel without O_TMPFILE answers, as it sees a directory opened for writing.
  // Other errors skip the fallback.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    // A file system (or kernel) without unnamed files: a new name of our own, removed at once.
    path = pattern;
    fd = mkstemp(path.data());
  }
  if (fd < 0) RaiseTempFileError(pattern, errno);
  std::FILE* stream = fdopen(fd, "w+");
  // Saved before unlink can overwrite it. The open descriptor keeps the file usable once its name
  // is gone.
  const int error_number = errno;
  if (!path.empty()) unlink(path.c_str());
  if (stream == nullptr) {
    // A failed fdopen leaves the descriptor with us; after success the stream owns it.
    SafeClose(fd);
    RaiseTempFileError(path.empty() ? pattern : path, error_number);
  }
  return stream;
}
