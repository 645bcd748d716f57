// The compressors of module files, by the file's last extension.
#include <string>

#include "files/linux/find_executable.h"
#include "files/linux/shell_quote.h"
#include "files/process/command_runner.h"
#include "kmod/signing/module_signing.h"
#include "run/log/trace_log.h"

namespace {

// Maps the last extension of a module file to the tools that unpack and repack it. CompressionKind
// takes the kind from the path, and the caller keeps that string for both later steps, since the
// unpacked path no longer shows it. A kind that is not in the table makes both steps succeed
// without doing anything.
struct Compressor {
  const char* kind;
  const char* decompressor;
  const char* decompressOptions;  // with a blank behind, or empty
  const char* compressor;
  const char* compressOptions;
};

// The kernel's own xz decoder handles the crc32 check, whereas the xz tool would choose crc64 by
// default.
constexpr Compressor kCompressors[] = {
    {".xz", "xz", "-d ", "xz", "-z --check=crc32 "},
    {".gz", "gunzip", "", "gzip", ""},
    {".zst", "zstd", "-d -f ", "zstd", "-q -f -T0 "},
};

const Compressor* FindCompressor(const std::string& kind) {
  for (const Compressor& compressor : kCompressors) {
    if (kind == compressor.kind) return &compressor;
  }
  return nullptr;
}

// "<tool> <options><file> 2>&1" with the tool's full path; false when it is missing or
// exits non-zero (its output logged then).
bool RunTool(const char* tool, const char* options, const std::string& file) {
  const std::string path = FindExecutable(tool);
  if (path.empty()) {
    TraceLog::Error("%s is not found, cannot handle %s", tool, file.c_str());
    return false;
  }
  const std::string command = ShellQuote(path) + " " + options + ShellQuote(file) + " 2>&1";
  std::string output;
  const int status = Common::CommandRunner::Current().Run(command, {}, &output);
  if (status == 0) return true;
  TraceLog::Error("Command %s failed with %d: %s", command.c_str(), status, output.c_str());
  return false;
}

}  // namespace

std::string CompressionKind(const std::string& path) {
  // For "a.ko.xz" the kind is ".xz"; for "a.ko" it is ".ko", which is not in the table, so the
  // result is empty and the file counts as uncompressed.
  const std::size_t dot = path.rfind('.');
  const std::string kind = dot == std::string::npos ? std::string() : path.substr(dot);
  return FindCompressor(kind) != nullptr ? kind : std::string();
}

bool DecompressModuleFile(std::string& path, const std::string& kind) {
  const Compressor* compressor = FindCompressor(kind);
  if (compressor == nullptr) return true;
  if (!RunTool(compressor->decompressor, compressor->decompressOptions, path)) return false;
  // The tool drops the extension on disk and the path follows: "a.ko.xz" has 7 characters, less 3
  // gives "a.ko". After a failure the path is unchanged.
  path.resize(path.size() - kind.size());
  return true;
}

bool CompressModuleFile(const std::string& path, const std::string& kind) {
  const Compressor* compressor = FindCompressor(kind);
  if (compressor == nullptr) return true;
  // Takes the plain path; the tool appends the extension, which brings back the compressed name.
  return RunTool(compressor->compressor, compressor->compressOptions, path);
}
