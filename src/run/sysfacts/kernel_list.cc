/*
 * Extracts a named list into the temporary directory, appends its lines to the caller's vector and
 * deletes the extracted copy. A FatalError from the extraction ends here as a log line, so the
 * caller continues with the list as it was.
 */
#include "run/sysfacts/kernel_list.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/linux/safe_close.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/util/data_file.h"
#include "run/util/temp_dir.h"

namespace {

void ReadLines(const std::string& path, std::vector<std::string>& list) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return;
  // Lines longer than the buffer come in pieces, each an entry of its own.
  char line[4096];
  // One read takes at most 4095 characters. A last line without a line end is kept too, as strcspn
  // then returns its full length.
  while (std::fgets(line, sizeof line, file) != nullptr) {
    line[std::strcspn(line, "\n")] = '\0';
    line[std::strcspn(line, "\r")] = '\0';
    list.emplace_back(line);
  }
  SafeFClose(file);
}

}  // namespace

void ReadKernelListResource(std::vector<std::string>& list, const char* name) {
  try {
    const std::string path = ExtractResourceFile(GetTempDir(), name, nullptr);
    ReadLines(path, list);
    unlink(path.c_str());
  } catch (const FatalError& error) {
    const char* text = error.Descr();
    TraceLog::Error("%s", text != nullptr && *text != '\0' ? text : "Fatal error");
  }
}
