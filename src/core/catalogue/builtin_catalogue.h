// The built-in English catalogue, generated from resources/messages.tsv into
// builtin_catalogue.cc. Only catalogue.cc reads it; everyone else goes through
// Common::BuiltinCatalogue().
#pragma once

#include <cstddef>
#include <cstdint>

namespace Common::CatalogueDetail {

extern const std::uint8_t kBuiltinCatalogue[];
extern const std::size_t kBuiltinCatalogueSize;  // bytes of the array

}  // namespace Common::CatalogueDetail
