/*
 * Starts the settings interface and turns a nonzero status into a thrown error.
 */
#include "setup_base/support/settings_init.h"

#include "config/settings/settings.h"

void InitSettingsOrThrow() {
  Common::Error error;
  if (Settings::Initialize(error) != 0) RethrowCommonError(error);
}

void RethrowCommonError(const Common::Error& error) { throw Common::Error(error); }
