// The operator's UI-language choice kept in the settings registry: the string value
// "language" under HKEY_LOCAL_MACHINE\SOFTWARE\Tolvane\Global. It sits above the
// registry library, which itself uses the resource layer below it.
//
//   LoadSavedLanguage();                     // at start-up: the stored code, if any
//   Common::Error saved;
//   if (!SetAndSaveLanguage("pt_BR", &saved)) ...   // the operator's choice, kept for next time
#pragma once

#include "core/error/error.h"

// SetLanguage (language.h); when it answers true (also when nothing changed), the
// normalized code is stored as well, and the outcome of that write goes to `saved` when
// it is given.
bool SetAndSaveLanguage(const char* name, Common::Error* saved = nullptr);

// Writes the code as the registry value; the registry's error when it cannot.
Common::Error SaveLanguage(const char* code);

// Applies the stored code with SetLanguage when one is stored as a string of at most
// 7 UTF-8 bytes; otherwise (missing, another kind, longer, unreadable) nothing changes. A
// machine without the registry's directory is left without it.
void LoadSavedLanguage();
