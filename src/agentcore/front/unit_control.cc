/*
 * Runs the service's command-line executable to start or stop a unit and turns the outcome into an
 * error object. Both public calls hand a constant record of texts to one shared routine, which
 * checks the request, looks up the executable's path in the registry, starts the child and waits
 * for it. A refusal before the child starts gets code -1, and a nonzero exit status becomes the
 * code itself.
 */
#include "agentcore/front/unit_control.h"

#include "agentcore/capi/client_factory.h"
#include "agentcore/front/front_errors.h"
#include "agentcore/front/front_log_impl.h"
#include "config/registry/reg_helpers.h"
#include "core/diag/logging.h"
#include "core/text/format_string.h"
#include "core/text/utf.h"
#include "files/child/child_process.h"
#include "resource/string_resource.h"

namespace OstrelClient {
namespace {

constexpr const char* kSource = "inst_supp/ostrel_client/osk_client";

// What tells starting and stopping apart.
struct UnitVerb {
  // UTF-16, because it goes into the child's argument list; the other texts go to the log and the
  // error.
  const char16_t* verb;
  // A printf pattern with %s, whereas the failure text below takes {0}; swapping the two styles
  // would leave the unit's name out.
  const char* scopeLine;
  const char* noUnit;
  const char* failure;
  const char* site;
};

constexpr UnitVerb kStart{u"start", "Starting unit '%s'", "No unit to start",
                          "Unable to start unit {0}", "StartUnit"};
constexpr UnitVerb kStop{u"stop", "Stopping unit '%s'", "No unit to stop",
                         "Unable to stop unit {0}", "StopUnit"};

Common::Error ControlUnit(const UnitVerb& verb, const std::string& unit) {
  // Comes before the check for an empty name, so without a service even an empty unit counts as
  // success.
  if (Osk::ServerlessRequested()) return Common::Error();
  const LogScope scope({kSource, verb.site, __LINE__}, kLogInfo, verb.scopeLine, unit.c_str());
  if (unit.empty()) return MakePlainError(-1, verb.noUnit, MV_ERROR_SITE_IN(kSource, verb.site));
  // Built before the path lookup because two exits share it. Stopping "installer" gives "Unable to
  // stop unit installer", both for a missing executable and for a nonzero exit status.
  const std::string failure = FormatStringA(verb.failure, {unit});
  const Common::String path = GetPathToOstrelExecutable();
  if (path.empty()) return MakePlainError(-1, failure, MV_ERROR_SITE_IN(kSource, verb.site));
  ChildProcess::CreateParams params;
  params.argv = {path, verb.verb, u"-unit", WideFromUtf8(unit)};
  // Blocks the calling thread until the child ends.
  const std::int32_t status = ChildProcess::Create(params)->Wait();
  if (status == 0) return Common::Error();
  return MakePlainError(status, failure, MV_ERROR_SITE_IN(kSource, verb.site));
}

}  // namespace

Common::String GetPathToOstrelExecutable() {
  const char16_t* key = FindStringResource("ostrel_cli_key");
  const char16_t* value = FindStringResource("ostrel_cli_path_value_name");
  // Both names are needed for the read, so one missing string ends the lookup without a log line.
  if (key == nullptr || value == nullptr) return Common::String();
  Common::String path;
  const Common::Error error =
      Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, key, value, path);
  if (error.Code() != 0) {
    const Logging::SourceSite site{kSource, "GetPathToOstrelExecutable", __LINE__};
    Logging::LogPrintf(kLogError, kLogChannel, "Can't read ostrel executable path. Error: %s",
                       &site, Common::ConvertToUtf8(error.GetText()).c_str());
    // An empty path makes ControlUnit answer with code -1, so the registry's own error shows up in
    // the log alone.
    return Common::String();
  }
  return path;
}

Common::Error StartUnit(const std::string& unit) { return ControlUnit(kStart, unit); }

Common::Error StopUnit(const std::string& unit) { return ControlUnit(kStop, unit); }

}  // namespace OstrelClient
