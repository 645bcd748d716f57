// The one configuration mutex of the process, shared by the document operations.
#pragma once

#include <mutex>

namespace Osk {

std::mutex& ConfigMutex();

}  // namespace Osk
