#include "run/detect/virtuozzo.h"

#include <string>
#include <vector>

#include "core/text/common_string.h"
#include "core/text/token_analyzer.h"
#include "run/detect/system_detect.h"
#include "run/log/trace_log.h"
#include "run/yum/yum_query.h"

namespace {

constexpr const char* kSdkPackage = "parallels-virtualization-sdk.x86_64";

// The leading decimal digits of the piece, as a number (0 without any).
int Number(const Common::String& piece) {
  int number = 0;
  for (char16_t c : piece) {
    if (c < u'0' || c > u'9' || number > 100000) break;
    number = number * 10 + (c - u'0');
  }
  return number;
}

}  // namespace

bool IsVirtuozzoSystem() { return TestDefConfigFlag(LV_VIRTUOZZO | LV_VIRTUOZZO_LINUX); }

bool IsVirtuozzoSdkUnsupported() {
  if (!IsVirtuozzoSystem()) return false;
  // The installed version, or what the repositories offer when it is not installed.
  YumPackageQuery sdk(kSdkPackage, kYumSpecName, "");
  sdk.Resolve();
  Processor::String version;
  sdk.GetAttribute(kYumVersion, version);
  if (version.isEmpty()) {
    TraceLog::Info("%s is missing", kSdkPackage);
    return false;
  }
  std::vector<Common::String> pieces;
  SplitAtToken(version.ToCommon(), u".", pieces);
  const int major = pieces.empty() ? 0 : Number(pieces[0]);
  const int minor = pieces.size() < 2 ? 0 : Number(pieces[1]);
  return !((major == 6 && minor > 9) || (major == 7 && minor > 12));
}
