// The settings interface: any part of the program reads a setting as text by a
// '/'-separated path ('\' is accepted as well) once the settings are initialised. The
// back ends are asked in turn; in this program the one back end is the registry under
// HKEY_LOCAL_MACHINE.
//
//   Common::Error error;
//   if (Settings::Initialize(error) != 0) throw error;
//   Common::String text;
//   Settings::GetString("ostrel/http_timeout_in_seconds", text, error, true);
//   if (error) timeout = 60;   // the caller's fallback
//   Settings::Uninitialize();
//
// Nothing here throws; the returned code is always the code of the stored error.
#pragma once

#include <cstdint>
#include <string>

#include "core/error/error.h"
#include "core/text/common_string.h"

namespace Settings {

std::uint32_t Initialize(Common::Error& error);
// Drops the back ends; reads fail with 0x2780010 until the next Initialize.
void Uninitialize();
// `value` is replaced only when the read succeeds. With `quiet` a missing setting is no
// error line in the log.
std::uint32_t GetString(const std::string& path, Common::String& value, Common::Error& error,
                        bool quiet);

}  // namespace Settings
