/*
 * Starts and stops a unit by running the executable whose path the registry names and waiting for
 * it to end. Both public calls go through ControlUnit, each with a record of its own verb and
 * texts. A default Common::Error means success; failures before the process runs carry code -1,
 * later ones the process's status. The path is read anew on each call, and a failed read is logged
 * there and reaches ControlUnit as an empty path.
 */
#include "agentcore/unit/unit_control.h"

#include <cstdarg>

#include "agentcore/capi/client_factory.h"
#include "config/registry/reg_helpers.h"
#include "core/diag/logging.h"
#include "core/text/format_string.h"
#include "core/text/utf.h"
#include "files/child/child_process.h"
#include "resource/string_resource.h"

namespace OstrelClient {
namespace {

constexpr const char* kSource = "inst_supp/ostrel_client/osk_client";
constexpr const char* kChannel = "osk_client";

// What tells starting and stopping apart.
struct UnitVerb {
  const char16_t* verb;
  const char* scopeLine;
  const char* noUnit;
  const char* failure;
  const char* site;
};

constexpr UnitVerb kStart{u"start", "Starting unit '%s'", "No unit to start",
                          "Unable to start unit {0}", "StartUnit"};
constexpr UnitVerb kStop{u"stop", "Stopping unit '%s'", "No unit to stop",
                         "Unable to stop unit {0}", "StopUnit"};

// A scope of the logging facade on the front's channel, left when the operation ends.
class LogScope {
 public:
  // The implicit object counts as argument 1 of the format attribute, so the format is argument 4
  // and its values begin at 5.
  LogScope(int level, const Logging::SourceSite& site, const char* format, ...)
      __attribute__((format(printf, 4, 5)))
      : level_(level), site_(site) {
    va_list args;
    va_start(args, format);
    Logging::ScopeLogV(level_, kChannel, &site_, format, args);
    va_end(args);
  }
  ~LogScope() { Logging::ScopeLeave(level_, kChannel, &site_); }
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;

 private:
  int level_;
  // A copy, because the constructor is handed a temporary that is gone when the destructor takes
  // this address.
  Logging::SourceSite site_;
};

Common::Error UnitError(std::int64_t code, const std::string& message, const char* site) {
  return Common::Error(kOskClientError, WideFromUtf8(message).c_str(),
                       {Common::ErrorParam::Number("code", code)}, MV_ERROR_SITE_IN(kSource, site));
}

// The serverless check comes first, so such a request succeeds even with an empty unit name and
// opens no log scope. If stopping "agent" ends with status 3, the caller gets code 3 and "Unable
// to stop unit agent".
Common::Error ControlUnit(const UnitVerb& verb, const std::string& unit) {
  if (Osk::ServerlessRequested()) return Common::Error();
  const LogScope scope(2, {kSource, verb.site, __LINE__}, verb.scopeLine, unit.c_str());
  if (unit.empty()) return UnitError(-1, verb.noUnit, verb.site);
  const std::string failure = FormatStringA(verb.failure, {unit});
  const Common::String path = GetPathToOstrelExecutable();
  if (path.empty()) return UnitError(-1, failure, verb.site);
  ChildProcess::CreateParams params;
  params.argv = {path, verb.verb, u"-unit", WideFromUtf8(unit)};
  const std::int32_t status = ChildProcess::Create(params)->Wait();
  if (status == 0) return Common::Error();
  return UnitError(status, failure, verb.site);
}

}  // namespace

Common::String GetPathToOstrelExecutable() {
  const char16_t* key = FindStringResource("ostrel_cli_key");
  const char16_t* value = FindStringResource("ostrel_cli_path_value_name");
  // A missing resource text gives the empty path without a log line, unlike a failed registry read
  // below.
  if (key == nullptr || value == nullptr) return Common::String();
  Common::String path;
  const Common::Error error =
      Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, key, value, path);
  if (error.Code() != 0) {
    const Common::String wide = error.GetText();
    std::string text;
    Utf16ToUtf8(text, wide.c_str(), wide.size());
    const Logging::SourceSite site{kSource, "GetPathToOstrelExecutable", __LINE__};
    Logging::LogPrintf(4, kChannel, "Can't read ostrel executable path. Error: %s", &site,
                       text.c_str());
    return Common::String();
  }
  return path;
}

Common::Error StartUnit(const std::string& unit) { return ControlUnit(kStart, unit); }

Common::Error StopUnit(const std::string& unit) { return ControlUnit(kStop, unit); }

}  // namespace OstrelClient
