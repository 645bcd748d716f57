/*
 * Works out once per run which distribution the machine has, and answers questions about flags,
 * names and kernel packages from that result. The first call of DetectSystem extracts the shipped
 * table, matches it and stores the outcome in the record behind DetectedSystemRecord; later calls
 * return what is stored. The flag test and the package functions go through DetectSystem, so the
 * first of them to be called sets off the detection.
 */
#include "run/detect/system_detect.h"

#include <unistd.h>

#include "core/base/run_value.h"
#include "core/text/utf.h"
#include "run/detect/system_detect_impl.h"
#include "run/log/trace_log.h"
#include "run/sysfacts/system_facts.h"
#include "run/util/data_file.h"
#include "run/util/temp_dir.h"

namespace {

// A new run detects the system again.
const Common::RunValue kDetected([] { DetectedSystemRecord() = DetectedSystem{}; });

// Removes the extracted table on every way out of the matching.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::string path) : path_(std::move(path)) {}
  ~RemoveOnExit() { unlink(path_.c_str()); }
  // A copy would unlink the same path a second time.
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;

 private:
  std::string path_;
};

SystemInfo MatchShippedTable() {
  const std::string path = ExtractResourceFile(GetTempDir(), "def_config", nullptr);
  // Made after the extraction has returned, so it does not run when the extraction itself throws.
  RemoveOnExit remove(path);
  const char* paths[] = {path.c_str()};
  return MatchDefConfig(paths, 1, std::string());
}

}  // namespace

// A function-local static exists from its first use, so the record can be reached whatever the
// order of static initialisation.
DetectedSystem& DetectedSystemRecord() {
  static DetectedSystem detected;
  return detected;
}

const SystemInfo& DetectSystem() {
  DetectedSystem& detected = DetectedSystemRecord();
  if (detected.filled) return detected.info;
  try {
    detected.info = MatchShippedTable();
  } catch (const Common::Error& error) {
    std::string text;
    const Common::String wide = error.GetText();
    Utf16ToUtf8(text, wide.c_str(), wide.size());
    TraceLog::Error("failed to get linux version: %s", text.c_str());
    // The empty info is kept and still marked as filled below, so after a Common::Error later
    // calls get no id and no flags instead of a new attempt. Any other exception leaves before
    // filled is set, and the next call tries again.
    detected.info = SystemInfo{};
  }
  detected.filled = true;
  if (detected.info.systemId.empty()) {
    TraceLog::Info("Unknown system detected");
  } else {
    TraceLog::Info("%s system detected, flags = %d", detected.info.systemId.c_str(),
                   static_cast<int>(detected.info.flags));
  }
  return detected.info;
}

bool TestDefConfigFlag(std::uint32_t mask) { return DetectSystem().HasFlag(mask); }

// The pointer goes into the record's own string, so it is good only until the record is reset or
// replaced.
const char* GetDetectedSystemName() {
  const SystemInfo& info = DetectSystem();
  return info.systemId.empty() ? nullptr : info.systemId.c_str();
}

std::string GetKernelRelease() { return GetUnameRelease(); }

std::uint32_t GetKernelVersionCode() { return VersionTextToCode(GetUnameRelease().c_str()); }

std::string GetKernelHeadersPackage() {
  if (TestDefConfigFlag(LV_USE_YUM_INSTALL)) {
    const std::string name = GetRpmKernelDevelPackage(GetUnameRelease());
    TraceLog::Info("get_kernel_headers_rpm: return %s", name.c_str());
    return name;
  }
  if (TestDefConfigFlag(LV_USE_APT_INSTALL)) {
    // The Debian name is built from the recorded release, which a test can set, while the RPM name
    // above asks uname anew.
    const SystemInfo& info = DetectSystem();
    const std::string name = GetDebKernelHeadersPackage(info.kernelRelease, info.flags);
    TraceLog::Info("get_kernel_headers_deb: return %s", name.c_str());
    return name;
  }
  return {};
}

std::string GetKernelHeadersMetapackage() {
  if (!TestDefConfigFlag(LV_USE_APT_INSTALL)) return {};
  const std::string name = GetDebHeadersMetapackageName(DetectSystem().kernelRelease);
  TraceLog::Info("get_kernel_headers_metapackage_deb: return %s", name.c_str());
  return name;
}

bool CheckToolAvailable(const std::string& name) {
  TraceLog::Info("Check if %s available", name.c_str());
  const bool found = IsAptPackageAvailable(name);
  TraceLog::Info("%s %s", name.c_str(), found ? "found OK" : "not found");
  return found;
}
