#include "registration/proxy/ostrel_proxy_writer.h"

#include <cstdint>
#include <string>

#include "agentcore/proxy/ostrel_proxy_settings.h"
#include "core/base/replaceable.h"
#include "core/base/run_value.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"

namespace Registration {
namespace {

// The writer's errors carry the writer's source, whichever of its steps refuses.
constexpr const char* kSource =
    "inst_supp/msi_supp/custom_actions/http_proxy_settings/ostrel_proxy_settings/"
    "ostrel_proxy_settings";

// The agent core's writer of http-proxy.yaml.
class AgentCoreWriter final : public OstrelProxyWriter {
 public:
  void Save(const OstrelProxyRequest& request, const std::string& home) override {
    const HttpProxySettings& proxy = request.proxy;
    // Cut to 16 bits, a port no TCP port has would name another one (an empty host writes
    // nothing, whatever its port).
    if (!proxy.host.empty() && (proxy.port < 0 || proxy.port > 65535)) {
      const std::string reason =
          "the proxy port " + std::to_string(proxy.port) + " is outside 0 to 65535";
      const Common::String text = FormatMessageWithArgument(
          GetMessageStringW(MSG_OSTREL_PROXY_SAVE_FAILED_MESSAGE), reason.c_str());
      throw Common::Error(kOstrelProxySaveFailedWithMessage, text.c_str(),
                          MV_SITE("SaveOstrelHttpProxySettings"));
    }
    const OstrelProxySettings settings{proxy.host, static_cast<std::uint16_t>(proxy.port),
                                       proxy.login, proxy.password, request.noProxy};
    SaveOstrelHttpProxySettings(settings, home);
  }
};

AgentCoreWriter g_agentCore;
Common::Replaceable<OstrelProxyWriter> g_writer(g_agentCore);
const Common::RunValue kWriter([] { g_writer.Install(nullptr); });

}  // namespace

OstrelProxyWriter& OstrelProxyWriter::Current() { return g_writer.Current(); }

OstrelProxyWriter* OstrelProxyWriter::Install(OstrelProxyWriter* writer) {
  return g_writer.Install(writer);
}

}  // namespace Registration
