/*
 * Builds the product's paths in layers: the system library directory gives the product directory,
 * and that one the family and system_libs directories with the files below them. The product and
 * family directories are kept in static objects and made again only when their base changes, so
 * callers get references to shared strings whose text can change on a later call. The rest uses
 * these paths to add lines to a configuration file and to locate libraries, and logs the free
 * space.
 */
#include "run/product/product_dirs.h"

#include <cstdio>
#include <cstring>

#include "core/diag/safe_assert.h"
#include "core/linux/safe_close.h"
#include "core/linux/system_paths.h"
#include "resource/string_resource.h"
#include "run/display/placeholder_text.h"
#include "run/log/trace_log.h"
#include "run/support/command_runner.h"
#include "run/util/resource_extract.h"

namespace {

// A directory made from a base and a named string: made again when a test has moved the
// base (the system paths of a run never change).
class DerivedDir {
 public:
  const std::string& Below(const std::string& base, const char* name, const char* fallback) {
    // `made_` is needed beside the comparison because `base_` starts empty and would equal an
    // empty base on the first call. The name is not compared, so each object must serve one name
    // only.
    if (!made_ || base != base_) {
      base_ = base;
      dir_ = base + "/" + FindStringResourceUtf8(name, fallback);
      made_ = true;
    }
    return dir_;
  }

 private:
  bool made_ = false;
  std::string base_;
  std::string dir_;
};

}  // namespace

const std::string& GetProductLibDir() {
  static DerivedDir dir;
  return dir.Below(Common::GetSystemPath(Common::SystemPath::kLibDir), "brand_name", "Tolvane");
}

const std::string& ProductLibDir() { return GetProductLibDir(); }

const std::string& GetProductFamilyDir() {
  static DerivedDir dir;
  // The base is the product directory and not the system one, so a change there carries through to
  // this path. With the defaults it is "/usr/lib/Tolvane/KeepAndMend".
  return dir.Below(GetProductLibDir(), "product_family_short_name", "KeepAndMend");
}

const std::string& ProductFamilyDir() { return GetProductFamilyDir(); }

const std::string& GetFamilyCommonDir() {
  static std::string dir;
  // Assigned on each call so that it follows the family directory; references handed out earlier
  // see the new text.
  dir = GetProductFamilyDir() + "/Common";
  return dir;
}

std::string GetSystemLibsDir() { return GetProductLibDir() + "/system_libs"; }

std::string GetSystemLibsConfigPath() { return GetSystemLibsDir() + "/config"; }

std::string GetDmsRoleFilePath() {
  const std::string& family = GetProductFamilyDir();
  return family.empty() ? std::string() : family + "/role_is_dms";
}

void LogAvailableSpace() {
  std::string report;
  for (const Common::SystemPath which :
       {Common::SystemPath::kLibDir, Common::SystemPath::kVarLibDir, Common::SystemPath::kTmpDir,
        Common::SystemPath::kDefaultTempDir, Common::SystemPath::kOptDir}) {
    const char* dir = Common::GetSystemPathC(which);
    std::string output;
    // df prints a heading before the figure, and tail keeps only the last line.
    const std::string command = FormatTextArg("df -k {0} --output=avail | tail -1", dir);
    const int status = RunCommandCapture(command, output);
    if (status != 0) {
      TraceLog::Info("Failed to get available space for '%s': %d", dir, status);
      output = "?";
    }
    report += FormatTextArgs2("{0} : {1}", dir, output.c_str());
  }
  TraceLog::Info("Available space for\n%s", report.c_str());
}

void AppendSystemLibsConfigLine(const char* line) {
  AppendConfigLineOnce(GetSystemLibsConfigPath(), line);
}

void AppendConfigLineOnce(const std::string& path, const char* line) {
  // "a+" creates a missing file, lets the search read from the start and puts whatever is written
  // at the end.
  std::FILE* file = std::fopen(path.c_str(), "a+");
  if (file == nullptr) return;
  char buffer[4096];
  bool present = false;
  while (!present && std::fgets(buffer, sizeof buffer, file) != nullptr) {
    // The line is compared with its line feed, so "A=1" is not taken as present because of "A=12".
    present = std::strstr(buffer, line) != nullptr;
  }
  // Writing straight after reading is allowed here because the line can be absent only once fgets
  // has reached the end of the file or failed.
  if (!present) std::fputs(line, file);
  SafeFClose(file);
}

std::string GetInstallSO(const char* name, bool useInstalledFiles, const char* resource) {
  TraceLog::Debug("GetInstallSO(%s,%d)", name != nullptr ? name : "(null)",
                  useInstalledFiles ? 1 : 0);
  if (name == nullptr) {
    MV_SAFE_ASSERT_AT("lib", "products/vaultkit/install/msi/linux_install/mvsetup");
    return std::string();
  }
  if (useInstalledFiles) {
    // Made once, on the first call for installed files, and then kept, unlike the directories
    // above, which follow their base.
    static const std::string prefix =
        GetProductLibDir() + "/" +
        FindStringResourceUtf8("product_short_name", "KeepAndMendAgent") + "/uninstall/";
    return prefix + name;
  }
  return ExtractResource(resource != nullptr ? resource : name, name, false);
}
