#include "registration/proxy/ostrel_proxy_writer.h"

#include <cstdint>

#include "agentcore/proxy/ostrel_proxy_settings.h"
#include "core/base/replaceable.h"
#include "core/base/run_value.h"

namespace Registration {
namespace {

// The agent core's writer of http-proxy.yaml.
class AgentCoreWriter final : public OstrelProxyWriter {
 public:
  void Save(const OstrelProxyRequest& request, const std::string& home) override {
    const HttpProxySettings& proxy = request.proxy;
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
