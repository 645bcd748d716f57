/*
 * Settles which HTTP proxy the install leaves behind and writes it to two kinds of places.
 * ChooseProxy picks the settings, which are saved to the global configuration first and then,
 * through the current OstrelProxyWriter, to each agent home the caller flagged. The two steps are
 * independent: a failed global save does not hold back the agent core's copy.
 */
#include "registration/proxy/http_proxy_configuration.h"

#include <optional>

#include "core/error/error.h"
#include "core/linux/system_paths.h"
#include "http/proxy/http_proxy_store.h"
#include "registration/proxy/ostrel_proxy_writer.h"
#include "run/log/trace_log.h"

namespace Registration {
namespace {

constexpr const char* kUserTitle = "User specified HTTP proxy configuration";

// The proxy to save: the operator's over the stored one; none when neither exists.
std::optional<HttpProxySettings> ChooseProxy() {
  const HttpProxySettings* user = Http::GetCachedUserProxySettings();
  HttpProxySettings stored;
  // The stored proxy is loaded even when the operator gave one, so that the log shows what is
  // about to be replaced.
  if (Http::LoadHttpProxySettings(stored)) {
    Http::LogHttpProxySettings("Current HTTP proxy configuration", stored);
    if (user == nullptr) return stored;
  } else if (user == nullptr) {
    TraceLog::Info("HTTP proxy configuration is not specified");
    return std::nullopt;
  }
  Http::LogHttpProxySettings(kUserTitle, *user);
  return *user;
}

void SaveIntoAgentCore(const OstrelProxyRequest& request, bool agentHome,
                       bool managementAgentHome) {
  OstrelProxyWriter& writer = OstrelProxyWriter::Current();
  if (agentHome) writer.Save(request, Common::GetSystemPath(Common::SystemPath::kAgentHome));
  if (managementAgentHome) {
    writer.Save(request, Common::GetSystemPath(Common::SystemPath::kMgmtAgentHome));
  }
  TraceLog::Info("HTTP proxy configuration saved into ostrel config");
}

}  // namespace

void SaveHttpProxyConfiguration(const char* address, int setException, bool agentHome,
                                bool managementAgentHome) {
  const std::optional<HttpProxySettings> chosen = ChooseProxy();
  // With no proxy from either source nothing is written, and existing configurations stay as they
  // are.
  if (!chosen) return;
  Http::LogHttpProxySettings("Save HTTP proxy configuration", *chosen);
  if (Http::SaveHttpProxySettings(*chosen)) {
    TraceLog::Info("HTTP proxy configuration saved to Global config");
  } else {
    TraceLog::Warning("Failed to save HTTP proxy configuration into Global config");
  }
  // Covers both homes: an error from the first ends the step before the second is written, and is
  // logged instead of reaching the caller.
  try {
    OstrelProxyRequest request{*chosen, ""};
    // Without the flag or the address, noProxy stays empty in the request.
    if (setException != 0 && address != nullptr) {
      request.noProxy = address;
      TraceLog::Info("HTTP proxy set exception for TMS address '%s'", address);
    }
    SaveIntoAgentCore(request, agentHome, managementAgentHome);
  } catch (const Common::Error& error) {
    TraceLog::Warning("Failed to save HTTP proxy configuration into ostrel config");
    TraceLog::ErrorDump(error);
  }
}

}  // namespace Registration
