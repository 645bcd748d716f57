#include "http/proxy/user_proxy_override.h"

#include "http/proxy/user_proxy_impl.h"

namespace Http {

void ResetCachedUserProxySettings() { ForgetCachedUserProxy(); }

}  // namespace Http
