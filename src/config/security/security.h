// The entry of the security layer: its once-per-process initialisation, which every other
// operation of the layer (protected file sets, config/security/sessional_file_set.h) needs
// first. A second call, by any caller, fails with 0x26A0003 and changes nothing.
//
//   Common::Error ignored = Security::Initialize(MV_SITE("encrypt_sb_keys"));
#pragma once

#include "core/error/error.h"

namespace Security {

// The caller's site identifier is the tag that marks the layer initialised. Returns the
// core's error: 0x26A0003 when initialised before, 0x26A000F when the process's user has
// no account name; 0x2740004 when the core failed without saying why.
Common::Error Initialize(const Common::ErrorSite& caller);

}  // namespace Security
