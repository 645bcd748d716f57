// Helpers of the child-process tests: memory sinks, running a command and reading
// what it wrote, and the descriptors and processes of this test process.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/text/utf.h"
#include "files/child/child_process.h"
#include "files/util/memory_file.h"

inline std::shared_ptr<Common::MemoryFile> NewSink() { return Common::MemoryFile::Create(); }

inline std::string Text(Common::MemoryFile& sink) {
  const auto* data = reinterpret_cast<const char*>(sink.GetData());
  return data != nullptr ? std::string(data, sink.Size()) : std::string();
}

inline std::vector<Common::String> Args(std::initializer_list<const char*> args) {
  std::vector<Common::String> out;
  for (const char* a : args) out.push_back(Common::ConvertFromUtf8(a));
  return out;
}

struct Captured {
  std::int32_t rc = -2;
  std::string out;
  std::string err;
};

// Runs params with both outputs captured (unless the params set them already).
inline Captured RunCaptured(ChildProcess::CreateParams params, std::uint32_t timeoutMs = 0) {
  auto out = NewSink();
  auto err = NewSink();
  params.stdOut = ChildProcess::MakePipeHandle(out);
  if (!params.mergeStdErrToStdOut) params.stdErr = ChildProcess::MakePipeHandle(err);
  Captured c;
  c.rc = ChildProcess::Create(params)->WaitFor(timeoutMs);
  c.out = Text(*out);
  c.err = Text(*err);
  return c;
}

inline int CountOpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

// True when the process no longer runs (gone, or a zombie nobody reaped yet).
inline bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}
