// What the client functions of the plain-function interface share: the record of an absent
// argument and the run of one call on a handle's client.
#pragma once

#include <functional>

#include "agentcore/capi/osk.h"
#include "agentcore/client/client.h"

namespace Osk {

// Code 1: a required argument is absent.
osk_error_t* NullArgumentError();

// Code 6 for a handle without a client; otherwise the call under RunAndCatch.
osk_error_t* RunOnClient(osk_client_t& handle, const std::function<void(Client&)>& call);

}  // namespace Osk
