// Whether the plug-in for Virtuozzo hosts fits this machine: a Virtuozzo system by the
// def_config flags, and whether its SDK package has a version the plug-in cannot use.
//
//   if (HasPcs && IsVirtuozzoSdkUnsupported()) SetInstallStatusBit(0x1000, false);
#pragma once

// LV_VIRTUOZZO or LV_VIRTUOZZO_LINUX is set.
bool IsVirtuozzoSystem();
// True on a Virtuozzo system whose SDK package has a version the plug-in does not support;
// false elsewhere and when no such package is known.
bool IsVirtuozzoSdkUnsupported();
