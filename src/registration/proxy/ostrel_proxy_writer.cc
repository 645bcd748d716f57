#include "registration/proxy/ostrel_proxy_writer.h"

#include "core/base/replaceable.h"
#include "core/base/run_value.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/error/error.h"

namespace Registration {
namespace {

constexpr const char* kSource = "inst_supp/msi_supp/custom_actions/http_proxy_settings";

// No agent-core client is bound yet: every save fails as the agent-core writer reports.
class UnboundWriter final : public OstrelProxyWriter {
 public:
  void Save(const OstrelProxyRequest&, const std::string&) override {
    throw Common::Error(kOstrelProxySaveFailed, GetMessageStringW(MSG_OSTREL_PROXY_SAVE_FAILED),
                        MV_SITE("SaveOstrelHttpProxySettings"));
  }
};

UnboundWriter g_unbound;
Common::Replaceable<OstrelProxyWriter> g_writer(g_unbound);
const Common::RunValue kWriter([] { g_writer.Install(nullptr); });

}  // namespace

OstrelProxyWriter& OstrelProxyWriter::Current() { return g_writer.Current(); }

OstrelProxyWriter* OstrelProxyWriter::Install(OstrelProxyWriter* writer) {
  return g_writer.Install(writer);
}

}  // namespace Registration
