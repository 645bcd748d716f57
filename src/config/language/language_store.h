// The operator's UI-language choice kept in the settings registry: the string value
// "language" under HKEY_LOCAL_MACHINE\SOFTWARE\Tolvane\Global. It sits above the
// registry library, which itself uses the resource layer below it.
//
//   LoadSavedLanguage();                     // at start-up: the stored code, if any
//   if (!SetAndSaveLanguage("pt_BR")) ...    // the operator's choice, kept for next time
#pragma once

// SetLanguage (language.h); when it answers true (also when nothing changed), the
// normalized code is stored as well.
bool SetAndSaveLanguage(const char* name);

// Writes the code as the registry value; failures are ignored.
void SaveLanguage(const char* code);

// Applies the stored code with SetLanguage when one is stored as a string of at most
// 7 UTF-8 bytes; otherwise (missing, another kind, longer, unreadable) nothing changes.
void LoadSavedLanguage();
