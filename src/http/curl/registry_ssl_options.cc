/*
 * Overlays machine-wide registry values on the TLS settings of an options object.
 * ApplyRegistrySslOptions reads the CA file location and two verification switches, all under one
 * key, and stores them through the setters. A value that cannot be read does not stop it: the
 * location becomes empty and a switch takes its fallback. Since all three setters are called each
 * time, it replaces what was configured before.
 */
#include "config/registry/reg_helpers.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/diag/trace.h"
#include "core/text/format_string.h"
#include "core/text/utf.h"
#include "http/curl/global_options.h"
#include "http/transport/transport_errors.h"
#include "run/log/trace_log.h"

namespace Http::Curl {
namespace {

constexpr const char* kSource = "enterprise/common/http/curl_options";

const Common::String kCurlOptionsKey = u"SOFTWARE\\Tolvane\\KeepAndMend\\Settings\\CurlOptions";

// The 32-bit number value `name`, or `fallback` when it cannot be read as one.
std::uint32_t ReadSwitch(const char16_t* name, std::uint32_t fallback) {
  std::uint32_t value = fallback;
  // A true result is an error. The fallback is returned explicitly, so nothing depends on what a
  // failed read left in `value`.
  if (Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, kCurlOptionsKey, name, value)) {
    return fallback;
  }
  return value;
}

}  // namespace

std::string GetCACertificatesLocation() {
  Common::String location;
  const Common::Error read = Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, kCurlOptionsKey,
                                                       u"CACertificatesLocation", location);
  if (read) {
    Common::Error error(kCaLocationReadFailed, GetMessageStringW(MSG_HTTP_CA_LOCATION_READ_FAILED),
                        MV_SITE("GetCACertificatesLocation"));
    // Keeps the registry error as the cause inside the traced one.
    error.SetReason(read);
    TraceError(3, error);
    return {};
  }
  const Common::String line = FormatString(GetMessageStringW(MSG_HTTP_CA_LOCATION), {location});
  TraceText(2, kCaLocationTrace >> 16, kCaLocationTrace, line.c_str());
  return Utf8FromWide(location);
}

void ApplyRegistrySslOptions(GlobalOptions& options) {
  options.SetCaFile(GetCACertificatesLocation());
  // Any number but 0 means on: a stored 1 becomes true in PolicyOf and reaches libcurl as 2.
  const std::uint32_t verifyHost = ReadSwitch(u"VerifyHost", 2);
  const std::uint32_t verifyPeer = ReadSwitch(u"VerifyPeer", 1);
  if (verifyHost == 0) {
    TraceLog::Warning("TLS host name verification is turned off by the registry value VerifyHost");
  }
  if (verifyPeer == 0) {
    TraceLog::Warning("TLS peer verification is turned off by the registry value VerifyPeer");
  }
  options.SetVerifyHost(verifyHost);
  options.SetVerifyPeer(verifyPeer);
}

}  // namespace Http::Curl
