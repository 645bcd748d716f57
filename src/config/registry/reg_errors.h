// The registry's error family (facility 0xBE) and the maker of its error values. Every
// registry and helper function returns one of these codes, or an error of the file layer
// it passed through.
//
//   return MakeRegistryError(RegError::kSubkeyNotFound, MV_SITE("OpenSubkey"), "Key", path);
#pragma once

#include <cstdint>

#include "core/error/error.h"
#include "core/text/common_string.h"

namespace RegError {
inline constexpr std::uint32_t kCreateSubkeyFailed = 0xBE0010;
inline constexpr std::uint32_t kNotSupported = 0xBE0060;
inline constexpr std::uint32_t kBadDirectoryInitializer = 0xBE0061;
inline constexpr std::uint32_t kReadValueFailed = 0xBE0062;
inline constexpr std::uint32_t kInvalidValueType = 0xBE0063;
inline constexpr std::uint32_t kDeletedItem = 0xBE0064;
inline constexpr std::uint32_t kDeletedIterator = 0xBE0065;
inline constexpr std::uint32_t kCreateDirectoryFailed = 0xBE0066;
inline constexpr std::uint32_t kRemoveTagFailed = 0xBE0068;
inline constexpr std::uint32_t kInvalidSubkeyPath = 0xBE0080;
inline constexpr std::uint32_t kSubkeyNotFound = 0xBE0081;
inline constexpr std::uint32_t kValueNotFound = 0xBE0082;
inline constexpr std::uint32_t kValueTypeMismatch = 0xBE0083;
}  // namespace RegError

// Source names the registry's errors are raised under.
inline constexpr const char* kRegEngineSource = "core/common/registry/linux/reg_linux";
inline constexpr const char* kRegToolsSource = "core/common/registry/tools/tools";
inline constexpr const char* kRegHelpersSource = "core/include/common/registry/helpers";

// The catalogue text of a registry code (null for a code outside the family).
const char16_t* RegistryErrorText(std::uint32_t code);

// An error of the family with its catalogue text; with a parameter name, the UTF-16
// parameter of that name ("Key", "Value" or "path").
Common::Error MakeRegistryError(std::uint32_t code, const Common::ErrorSite& site);
Common::Error MakeRegistryError(std::uint32_t code, const Common::ErrorSite& site,
                                const char* param, const Common::String& value);
