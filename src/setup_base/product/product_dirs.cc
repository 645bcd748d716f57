/*
 * Builds the product's directories from string resources, each path on top of a shorter one, and
 * logs the free disk space. The library, family and common directories are computed at first use
 * and kept, so their references stay valid and a later change of the resources has no effect on
 * them. The system library and role file paths are put together again at each call.
 */
#include "setup_base/product/product_dirs.h"

#include "core/text/utf.h"
#include "resource/string_resource.h"
#include "setup_base/log/trace_log.h"
#include "setup_base/support/command_runner.h"
#include "setup_base/support/placeholder_text.h"

namespace {

std::string StringResourceOr(const char* name, const char* fallback) {
  const char16_t* value = FindStringResource(name);
  // Only an absent resource takes the fallback; one that is present but empty gives an empty text.
  if (value == nullptr) return fallback;
  std::string text;
  Utf16ToUtf8(text, value, kNoLimit);
  return text;
}

}  // namespace

const std::string& GetProductLibDir() {
  static const std::string dir = "/usr/lib/" + StringResourceOr("brand_name", "Tolvane");
  return dir;
}

const std::string& ProductLibDir() { return GetProductLibDir(); }

const std::string& GetProductFamilyDir() {
  static const std::string dir =
      GetProductLibDir() + "/" + StringResourceOr("product_family_short_name", "KeepAndMend");
  return dir;
}

const std::string& ProductFamilyDir() { return GetProductFamilyDir(); }

const std::string& GetFamilyCommonDir() {
  static const std::string dir = GetProductFamilyDir() + "/Common";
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
  for (const char* dir : {"/usr/lib", "/var/lib", "/tmp", "/var/tmp", "/opt"}) {
    std::string output;
    // df prints a heading before the figure, and tail keeps the last line only. The directories
    // are fixed literals without spaces, so the shell needs no quoting.
    const std::string command = FormatTextArg("df -k {0} --output=avail | tail -1", dir);
    const int status = RunCommandCapture(command, output);
    if (status != 0) {
      TraceLog::Info("Failed to get available space for '%s': %d", dir, status);
      // Replaces whatever the failed command printed; the remaining directories are still
      // reported.
      output = "?";
    }
    report += FormatTextArgs2("{0} : {1}", dir, output.c_str());
  }
  TraceLog::Info("Available space for\n%s", report.c_str());
}
