// The file routines kept beside the trace log: anonymous temporary files, the filtered
// whole-stream reader and the descriptor swap.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/safe_close.h"
#include "setup_base/display/local_text.h"
#include "setup_base/errors/installer_error.h"
#include "setup_base/log/trace_log.h"
#include "setup_base/support/placeholder_text.h"
#include "setup_base/util/temp_dir.h"

namespace {

// Takes the error number as a parameter because the catalogue lookup and the formatting may change
// errno.
[[noreturn]] void RaiseTempFileError(const std::string& path, int error_number) {
  const std::string text =
      FormatTextArgs2(LocalText(GetMessageStringW(MSG_CREATE_TEMP_FILE_FAILED), 0), path.c_str(),
                      std::strerror(error_number));
  RaiseFatalError("%s", text.c_str());
}

}  // namespace

std::FILE* CreateAnonymousTempFile() {
  const std::string pattern = MakeTempPath("mvsetup.XXXXXX");
  // mkstemp writes the chosen name over the X characters, so it works on a copy and the pattern
  // stays whole for the error message.
  std::string path = pattern;
  const int fd = mkstemp(path.data());
  if (fd < 0) RaiseTempFileError(pattern, errno);
  std::FILE* stream = fdopen(fd, "w+");
  if (stream == nullptr) {
    // Saved before unlink and SafeClose, which can overwrite errno.
    const int error_number = errno;
    // The name must not outlive a failure either.
    unlink(path.c_str());
    SafeClose(fd);
    RaiseTempFileError(path, error_number);
  }
  // From here the file is reachable only through the stream, and the system frees its space once
  // it is closed.
  unlink(path.c_str());
  return stream;
}

std::string ReadFileFiltered(std::FILE* stream, LineFilter filter) {
  std::string text;
  if (stream == nullptr) return text;
  // Reads from the start wherever the last write left the position.
  std::rewind(stream);
  text.reserve(4096);
  char* line = nullptr;
  std::size_t capacity = 0;
  while (getline(&line, &capacity, stream) != -1) {
    // A filter that returns true drops the line; a null filter keeps them all.
    if (filter != nullptr && filter(line)) continue;
    const char* rest = line + std::strspn(line, " \t");
    const std::size_t needed = text.size() + std::strlen(rest) + 1;
    // Rounds up to the next block of 4096 bytes so that few lines cause a reallocation: 5000
    // needed bytes reserve 8192.
    if (needed > text.capacity()) text.reserve((needed / 4096 + 1) * 4096);
    text += rest;
    text += '\n';
  }
  // getline allocates this buffer and reuses it for every line, so it is freed once, after the
  // loop.
  std::free(line);
  return text;
}

void SwapFds(int a, int b) {
  // The copy keeps the file behind a open while dup2 replaces a. If it cannot be made, both
  // descriptors stay as they were.
  const int copy = dup(a);
  if (copy < 0) return;
  dup2(b, a);
  dup2(copy, b);
  SafeClose(copy);
}
