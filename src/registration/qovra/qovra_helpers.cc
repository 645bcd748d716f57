/*
 * Works out a port from a setting and reads the machine's host name, falling back to a default
 * port or an empty text. The range check is kept apart from the reading of the setting:
 * PortFromSettingText hands back a complaint, and GetHttpServerPortNumber logs it.
 */
#include "registration/qovra/qovra_helpers.h"

#include <unistd.h>

#include <array>

#include "config/settings/settings.h"
#include "core/diag/logging.h"
#include "core/text/format_string.h"
#include "core/text/parse.h"
#include "files/posix/file_name.h"
#include "registration/qovra/qovra_helpers_impl.h"

namespace QovraHelpers {
namespace {

constexpr const char* kSource = "enterprise/qovra/qovra_helpers";

}  // namespace

std::uint32_t PortFromSettingText(const Common::String& text, std::string& complaint) {
  std::uint32_t port = 0;
  StringToUInt32(text, port);
  // Text "8080" gives 8080; "70000" and "0" are out of range and give 43234 with a complaint.
  if (port >= 1 && port <= 65535) return port;
  complaint = FormatStringA("Invalid http port read {0}. Using default value: {1}",
                            {std::to_string(port), std::to_string(kDefaultHttpPort)});
  return kDefaultHttpPort;
}

std::uint32_t GetHttpServerPortNumber() {
  Common::String text;
  Common::Error error;
  Settings::GetString(kHttpPortSetting, text, error, true);
  // A setting that cannot be read gives the default without a log line.
  if (error.Failed()) return kDefaultHttpPort;
  std::string complaint;
  const std::uint32_t port = PortFromSettingText(text, complaint);
  if (!complaint.empty()) {
    const Logging::SourceSite site{kSource, "GetHttpServerPortNumber", __LINE__};
    Logging::LogPrintf(3, nullptr, "%s", &site, complaint.c_str());
  }
  return port;
}

void GetHostName(Common::String& name) {
  // Cleared first, so that a failed gethostname leaves an empty text and not the caller's old
  // value.
  name.clear();
  std::array<char, 256> buffer{};
  if (gethostname(buffer.data(), buffer.size()) != 0) return;
  buffer.back() = '\0';  // a name that filled the buffer has no terminator of its own
  name = FromSystemFileName(buffer.data());
}

}  // namespace QovraHelpers
