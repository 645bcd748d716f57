// Catalogue loading: the message catalogue of the UI language, read from the resource
// archive ("<lang>/mvsetup_Kestrum.msg", the empty root copy standing for the built-in
// English table) on the first GetMessageString and again at every language change.
// Every catalogue loaded stays in memory until exit, so texts fetched earlier stay
// valid. Programs that link this library get the loading installed before main.
//
//   SetLanguage("de");                                  // loads de/mvsetup_Kestrum.msg
//   std::string lang = GetMessageCatalogueLanguage();   // "de"
#pragma once

#include <cstdint>
#include <string>

// The member name of the language catalogues.
inline constexpr const char* kCatalogueMemberName = "mvsetup_Kestrum.msg";

// The language listener: makes the catalogue of the current language list active, or
// the built-in one when that is missing, empty or damaged. Never fails loudly.
void ReloadMessageCatalogue();

// The code under which the catalogue member is found ("en" for the root copy, when it
// is found nowhere and when there is no archive).
std::string GetMessageCatalogueLanguage();

// Whether `size` bytes hold a catalogue that may become active: more than 7 bytes, the
// total-size word equal to the size, the format word 4834, and every entry pointing at
// a text inside the block.
bool IsUsableCatalogue(const std::uint8_t* data, std::uint32_t size);
