// The FIPS facts the program entry decides the FIPS mode from: the product's stored
// setting ("EnableFipsComplianceMode" under HKEY_LOCAL_MACHINE\SOFTWARE\Tolvane\Global)
// and the kernel's FIPS flag (/proc/sys/crypto/fips_enabled); an installation stores the
// mode it used.
//
//   if (HasPersistedFipsMode()) mode = GetPersistedFipsMode() ? 1 : 0;   // Common::Error
//   else mode = IsOsInFipsMode() ? 1 : 0;
//   PersistFipsModeEnabled();                                            // Common::Error
#pragma once

// True when the kernel flag file reads "1"; an unreadable file gives false.
bool IsOsInFipsMode();
// True when the stored setting exists; registry errors other than a missing key or value
// are thrown as Common::Error.
bool HasPersistedFipsMode();
// True when the stored setting exists and is exactly the string "1"; registry errors,
// a value that is not a string among them, are thrown.
bool GetPersistedFipsMode();
// Store "1" or "0", creating the key path when missing; registry errors are thrown.
void PersistFipsModeEnabled();
void PersistFipsModeDisabled();
