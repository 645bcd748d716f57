/*
 * Destroys the object in the process-wide slot; references to it then dangle.
 */
#include "engine/installer/installer_testing.h"

#include "engine/installer/installer_impl.h"

void ReleaseInstallerForTesting() { InstallerSlot().reset(); }
