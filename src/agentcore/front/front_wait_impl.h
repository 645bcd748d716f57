// The status of a front call that waits for the service: after a second without an answer
// the screen says what the setup waits for (run/operator/delayed_status.h), so that
// a service that is missing or slow never looks like a hung install.
#pragma once

#include "run/operator/delayed_status.h"

namespace OstrelClient {

enum class WaitKind { kConnect, kAnswer };

class ServiceWait {
 public:
  // `operation`: the front's operation, for the trace log ("IsRegistered").
  ServiceWait(WaitKind kind, const char* operation);

 private:
  Setup::DelayedStatus status_;
};

}  // namespace OstrelClient
