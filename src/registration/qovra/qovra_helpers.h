// Utilities of the local managed-machine service: the port it listens on (a setting, named
// when the service cannot be reached) and the machine's host name (the display name a
// device authorization sends).
//
//   const std::uint32_t port = QovraHelpers::GetHttpServerPortNumber();   // 43234 by default
//   Common::String name;
//   QovraHelpers::GetHostName(name);
#pragma once

#include <cstdint>

#include "core/text/common_string.h"

namespace QovraHelpers {

inline constexpr std::uint32_t kDefaultHttpPort = 43234;
inline constexpr const char* kHttpPortSetting =
    "Software/Tolvane/KeepAndMend/Settings/QOVRAHttpPort";

// The setting's port, within 1 to 65535; 43234 when it is absent, unreadable or out of
// range (the last with a line to the logging facade). Never fails.
std::uint32_t GetHttpServerPortNumber();

// The machine's host name, or the empty text when the system gives none.
void GetHostName(Common::String& name);

}  // namespace QovraHelpers
