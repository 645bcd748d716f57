/*
 * Compares dotted versions piece by piece as numbers and supplies the kernel and C library
 * versions to compare. SplitVersion turns each text into integers, and CompareVersions lets the
 * first differing pair decide. An unknown C library version counts as older than the wanted one.
 */
#include "engine/manager/versions.h"

#include <algorithm>
#include <cstdlib>

#include "run/detect/system_detect.h"
#include "run/sysfacts/system_facts.h"

int ConditionCode(const std::string& name) {
  static const char* const kNames[] = {"l", "le", "eq", "be", "b"};
  for (int i = 0; i < 5; ++i) {
    if (name == kNames[i]) return i + 1;
  }
  return kConditionNone;
}

void SplitVersion(const std::string& text, std::vector<std::int32_t>& parts) {
  parts.clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('.', start);
    if (end == std::string::npos) end = text.size();
    // atoi stops at the first non-digit, so "18-348" gives 18, and a piece that starts with a
    // letter gives 0.
    if (end > start) parts.push_back(std::atoi(text.substr(start, end - start).c_str()));
    start = end + 1;
  }
}

bool CompareVersions(int code, const std::string& used, const std::string& wanted) {
  std::vector<std::int32_t> a;
  std::vector<std::int32_t> b;
  SplitVersion(used, a);
  SplitVersion(wanted, b);
  const std::size_t length = std::max(a.size(), b.size());
  // Padding with -1 puts a missing piece below 0: "2.6" against "2.6.0" is less, not equal.
  a.resize(length, -1);
  b.resize(length, -1);
  for (std::size_t i = 0; i < length; ++i) {
    if (a[i] == b[i]) continue;
    switch (code) {
      case kConditionLess:
      case kConditionLessOrEqual:
        return a[i] < b[i];
      case kConditionBiggerOrEqual:
      case kConditionBigger:
        return a[i] > b[i];
      // kConditionEqual ends here too: one differing piece already refutes it.
      default:
        return false;
    }
  }
  return code == kConditionLessOrEqual || code == kConditionEqual ||
         code == kConditionBiggerOrEqual;
}

std::string GetUsedKernelVersion() { return GetUnameRelease(); }

std::string GetUsedGlibcVersion() {
  static std::string version;
  if (version.empty()) version = GetGlibcVersion().value_or(std::string());
  return version;
}

bool IsGlibcOlderThan(const std::string& version) {
  const std::optional<std::string> used = GetGlibcVersion();
  return !used || CompareVersions(kConditionLess, *used, version);
}
