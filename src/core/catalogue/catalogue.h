// The active message catalogue and its lookup. Every text shown to a user is a
// catalogue message named by a MessageId, the byte offset of its entry word
// (entry i has the identifier 8 + 4i), the same in every language.
//
//   const char16_t* text = static_cast<const char16_t*>(GetMessageString(1532));
//
// Generated constants for the identifiers live in "core/catalogue/message_ids.h".
#pragma once

#include <cstddef>
#include <cstdint>

using MessageId = std::uint32_t;

// Address of the message text in the active catalogue: UTF-16 for most
// messages, 8-bit for the few 8-bit ones (the caller knows which). The address
// stays valid until the process ends. Null when no catalogue is active.
const void* GetMessageString(MessageId id);

// Typed shorthands of GetMessageString.
const char16_t* GetMessageStringW(MessageId id);
const char* GetMessageStringA(MessageId id);

namespace Common {

// The catalogue format: 32-bit little-endian total size, this format word,
// then one self-relative 32-bit offset per entry, then the texts.
inline constexpr std::uint32_t kCatalogueFormat = 4834;
inline constexpr std::uint32_t kCatalogueEntryCount = 4831;
inline constexpr MessageId kFirstMessageId = 8;
inline constexpr MessageId kLastMessageId = kFirstMessageId + 4 * (kCatalogueEntryCount - 1);

// Address of the active catalogue's first byte (its 32-bit total-size word),
// or null. Errors keep texts that lie inside the active catalogue by address.
const std::uint8_t* ActiveCatalogue();

// True when `p` lies inside the active catalogue (at or after its first byte,
// before first byte + total size). Reads the address and size without a lock.
bool IsInActiveCatalogue(const void* p);

// The catalogue compiled into the program (English).
const std::uint8_t* BuiltinCatalogue();

// Makes `catalogue` the active one (null restores the built-in one). The
// catalogue must stay in memory until the process ends. Used by catalogue
// loading when the UI language changes.
void SetActiveCatalogue(const std::uint8_t* catalogue);

// Hook run once, on the first GetMessageString call after it is installed
// (catalogue loading installs it to load the detected language; a lookup made
// before that, during static initialisation, does not use the hook up).
// errno is preserved around it. Lookups made by the hook itself, or by other
// threads while it runs, read the catalogue active at that time.
using FirstUseHook = void (*)();
void SetCatalogueFirstUseHook(FirstUseHook hook);

}  // namespace Common
