// Inside the proxy store: forgets the operator's proxy that GetCachedUserProxySettings keeps
// for the run, so that the next call reads the options again (a new run does; so do the
// test hooks of user_proxy_override.h).
#pragma once

namespace Http {

void ForgetCachedUserProxy();

}  // namespace Http
