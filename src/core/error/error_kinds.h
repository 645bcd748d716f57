// Builders of the record kinds that Common::Error's constructors and
// AddPosixError make. Each returns a record holding one reference for the
// caller, or the out-of-memory record (with one more reference) without memory.
#pragma once

#include <cstdint>
#include <span>

#include "core/error/error_record.h"

namespace Common {

ErrorRecord* MakeCodeOnlyRecord(std::uint32_t code, const ErrorSite& site) noexcept;
ErrorRecord* MakeNarrowRecord(std::uint32_t code, const char* text, const ErrorSite& site) noexcept;
ErrorRecord* MakeWideRecord(std::uint32_t code, const char16_t* text,
                            const ErrorSite& site) noexcept;
ErrorRecord* MakeTokenRecord(std::uint32_t code, const char16_t* text, const char* token,
                             const ErrorSite& site) noexcept;
ErrorRecord* MakeErrnoRecord(int errno_value, const ErrorSite& site) noexcept;
ErrorRecord* MakeParamRecord(std::uint32_t code, const char16_t* text,
                             std::span<const ErrorParam> params, const ErrorSite& site) noexcept;

}  // namespace Common
