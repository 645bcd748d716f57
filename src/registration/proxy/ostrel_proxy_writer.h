// The seam through which the setup hands its HTTP proxy to the agent core: the writer of
// the agent-core proxy configuration below one home directory. The built-in writer is the
// agent core's own (SaveOstrelHttpProxySettings); tests install a recorder.
//
//   Registration::OstrelProxyRequest request{proxy, ""};
//   Registration::OstrelProxyWriter::Current().Save(request, "/opt/tolvane");
#pragma once

#include <string>

#include "http/proxy/http_proxy_settings.h"

namespace Registration {

struct OstrelProxyRequest {
  HttpProxySettings proxy;
  std::string noProxy;  // an address the agent core reaches without the proxy, or empty
};

class OstrelProxyWriter {
 public:
  virtual ~OstrelProxyWriter() = default;
  // Writes the agent-core proxy configuration of `home`; throws Common::Error (the built-in
  // writer 0x2FC0706 or 0x2FC0707).
  virtual void Save(const OstrelProxyRequest& request, const std::string& home) = 0;

  // The writer of the process.
  static OstrelProxyWriter& Current();
  // Makes `writer` current (null: the built-in one again); returns the previous one.
  static OstrelProxyWriter* Install(OstrelProxyWriter* writer);
};

}  // namespace Registration
