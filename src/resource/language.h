// The UI language: the process-wide ordered list of language codes under which the
// message catalogue and the per-language members of the resource archive are looked
// for. It is detected from /etc/i18n or LANG at first use, replaced by SetLanguage,
// and every change is told to the registered listeners (catalogue loading, named
// string resources), which run under the recursive language mutex before SetLanguage
// returns. Saving the choice in the registry is language_store.h's.
//
//   SetLanguage("de_DE.UTF-8");                       // list ["de"], listeners called
//   std::vector<std::string> codes = CopyLanguageList();
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/threads/mutex.h"

using LanguageListener = void (*)();

struct LanguageState {
  explicit LanguageState(std::vector<std::string> detected) : languages(std::move(detected)) {}

  std::vector<std::string> languages;  // never empty once initialised
  Common::Mutex mutex;                 // recursive; held while listeners run
  std::vector<LanguageListener> listeners;
  std::size_t depth = 0;  // registrations whose first call is running
};

// The archive's code for a locale name: empty for null or fewer than 2 bytes; the
// first matching prefix of zh_TW, zh_HK, zh_MO, zh_Hant (all zh_TW), en_UK, es_MX,
// pt_BR, en_GB; otherwise the name's first two bytes ("de_DE.UTF-8" gives "de").
std::string NormalizeLanguageCode(const char* name);

// The normalized system language (from /etc/i18n after its "LANG=", else LANG), as a
// list of one code (possibly empty), or an empty list when neither gives text.
std::vector<std::string> GetSystemLanguage();

// The state, detected on first use: the system language and its fallbacks (zh_TW
// then zh, es then es_ES, pt_BR then pt), or ["en"].
LanguageState& GetLanguageState();

// A copy of the current list, taken under the mutex.
std::vector<std::string> CopyLanguageList();

// False when the name normalizes to an empty code. Otherwise the list becomes that one
// code and, when it changed, every listener is called (a listener that throws ends
// the notification and the exception reaches the caller).
bool SetLanguage(const char* name);

// Registers the function at the place that keeps the listeners whose first call is
// running behind it, and calls it at once; a function already registered is neither
// added nor called.
void AddLanguageListener(LanguageListener listener);
void RemoveLanguageListener(LanguageListener listener);

// The language generation, increased by GenerationListener at every change (and once
// when it is registered); named resources reload when it differs from what they saw.
std::uint64_t LanguageGeneration();
void GenerationListener();
