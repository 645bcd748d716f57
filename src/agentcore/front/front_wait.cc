/*
 * Picks the text for a wait on the service, one for connecting and one for awaiting an answer, and
 * starts the delayed status that lives as long as the ServiceWait object.
 */
#include <string>

#include "agentcore/front/front_wait_impl.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "run/display/local_text.h"

namespace OstrelClient {
namespace {

std::string WaitText(WaitKind kind) {
  return LocalText(GetMessageStringW(kind == WaitKind::kConnect ? MSG_OSTREL_CONNECT_WAIT
                                                                : MSG_OSTREL_ANSWER_WAIT),
                   0);
}

}  // namespace

ServiceWait::ServiceWait(WaitKind kind, const char* operation)
    : status_(std::string("the ostrel service: ") + operation, WaitText(kind)) {}

}  // namespace OstrelClient
