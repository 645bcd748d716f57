// The FIPS facts the program entry decides the FIPS mode from: the product's stored
// setting ("EnableFipsComplianceMode" under HKEY_LOCAL_MACHINE\SOFTWARE\Tolvane\Global)
// and the kernel's FIPS flag (/proc/sys/crypto/fips_enabled).
//
//   if (HasPersistedFipsMode()) mode = GetPersistedFipsMode() ? 1 : 0;   // Common::Error
//   else mode = IsOsInFipsMode() ? 1 : 0;
#pragma once

// True when the kernel flag file reads "1"; an unreadable file gives false.
bool IsOsInFipsMode();
// True when the stored setting exists; registry errors other than a missing key or value
// are thrown as Common::Error.
bool HasPersistedFipsMode();
// True when the stored setting exists and is exactly the string "1"; registry errors,
// a value that is not a string among them, are thrown.
bool GetPersistedFipsMode();
