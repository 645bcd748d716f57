#include "http/proxy/http_proxy_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "config/registry/reg_helpers.h"
#include "config/registry/reg_mount.h"
#include "core/base/run_value.h"
#include "core/diag/trace.h"
#include "core/linux/unique_fd.h"
#include "core/text/utf.h"
#include "files/posix/file_name.h"
#include "run/log/trace_log.h"

namespace Http {
namespace {

const Common::String kProxyKey = u"Software\\Tolvane\\Global\\HttpProxy";
// The file of the key's top level below the machine's registry directory.
constexpr char16_t kGlobalFile[] = u"/Global.config";

std::mutex g_userProxyMutex;
std::optional<HttpProxySettings> g_userProxy;
const Common::RunValue kUserProxy([] { SetUserProxySettings(std::nullopt); });

// The lines of the store go to the trace facility at its debug level.
void Trace(const char* text) { TraceTextA(1, 0, 0, text); }

template <typename... Args>
void TraceFormat(const char* format, Args... args) {
  char line[4096];
  std::snprintf(line, sizeof line, format, args...);
  Trace(line);
}

Common::Error Write(const char16_t* name, const Common::RegValueData& data) {
  return Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kProxyKey, name, data);
}

// The registry keeps a file's mode when it rewrites it: a password stored after this is
// never readable by others, not even in the temporary file of the rewrite.
bool MakeGlobalFilePrivate() {
  const std::string path = ToSystemFileName(Common::Registry::MachineDirectory() + kGlobalFile);
  Common::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return (st.st_mode & 077) == 0 || fchmod(fd.get(), st.st_mode & 07700) == 0;
}

template <typename T>
bool Read(const char16_t* name, T& value) {
  return !Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, kProxyKey, name, value);
}

}  // namespace

void SetUserProxySettings(std::optional<HttpProxySettings> proxy) {
  std::lock_guard<std::mutex> lock(g_userProxyMutex);
  g_userProxy = std::move(proxy);
}

const HttpProxySettings* GetCachedUserProxySettings() {
  std::lock_guard<std::mutex> lock(g_userProxyMutex);
  return g_userProxy ? &*g_userProxy : nullptr;
}

void LogHttpProxySettings(const char* title, const HttpProxySettings& proxy) {
  const std::string stars(proxy.password.size(), '*');
  TraceLog::Info("%s: host=<%s> port=<%u> login=<%s> password=<%s>", title, proxy.host.c_str(),
                 static_cast<unsigned>(proxy.port), proxy.login.c_str(), stars.c_str());
}

bool SaveHttpProxySettings(const HttpProxySettings& proxy) {
  if (Write(u"Enabled", std::uint32_t{proxy.host.empty() ? 0u : 1u})) {
    Trace("Failed to save Tolvane HTTP proxy settings");
    return false;
  }
  std::string host = proxy.host;
  host.erase(std::remove(host.begin(), host.end(), ' '), host.end());
  Write(u"Host", WideFromUtf8(host));
  Write(u"Port", static_cast<std::uint32_t>(proxy.port));
  Write(u"Login", WideFromUtf8(proxy.login));
  if (!proxy.password.empty() && !MakeGlobalFilePrivate()) {
    Trace("Failed to make the Tolvane HTTP proxy settings private; the password is not saved");
    return false;
  }
  Write(u"Password", WideFromUtf8(proxy.password));
  TraceFormat("Saved Tolvane HTTP proxy settings %s:%d", proxy.host.c_str(),
              static_cast<int>(proxy.port));
  return true;
}

bool LoadHttpProxySettings(HttpProxySettings& proxy) {
  std::uint32_t enabled = 0;
  if (!Read(u"Enabled", enabled) || enabled == 0) {
    Trace("HTTP proxy is disabled by Tolvane settings");
    return false;
  }
  Trace("HTTP proxy is enabled by Tolvane settings");
  Common::String text;
  if (Read(u"Host", text) && !text.empty()) proxy.host = Common::ConvertToUtf8(text);
  std::uint32_t port = 0;
  if (Read(u"Port", port) && port != 0) proxy.port = static_cast<std::uint16_t>(port);
  TraceFormat("Tolvane provided HTTP proxy settings %s:%d", proxy.host.c_str(),
              static_cast<int>(proxy.port));
  if (Read(u"Login", text) && !text.empty()) proxy.login = Common::ConvertToUtf8(text);
  if (Read(u"Password", text) && !text.empty()) proxy.password = Common::ConvertToUtf8(text);
  return !proxy.host.empty() && proxy.port != 0;
}

}  // namespace Http
