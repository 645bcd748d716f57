/*
 * Supplies this program's own product record and writes a record as one line of text, taking the
 * edition and vendor names from tables indexed by the enum values.
 */
#include "setup_base/product/product_info.h"

#include <cstdio>

#include "setup_base/version.h"

namespace {

// The order must follow ProductEdition; a new edition needs its name here and a wider range check
// in FormatProductInfo.
constexpr const char* kEditionNames[] = {"TB_UNKNOWN",  "TB_NONE",  "TB_STANDALONE",
                                         "TB_ADVANCED", "TB_CLOUD", "TB_VESK"};
constexpr const char* kVendorNames[] = {"VENDOR_NONE", "VENDOR_TOLVANE", "VENDOR_KELDRIN",
                                        "VENDOR_VESK"};

}  // namespace

ProductInfo GetThisProductInfo() {
  return {TB_CLOUD, kSetupVersionMajor, kSetupVersionMinor, kSetupVersionBuild, VENDOR_TOLVANE};
}

std::string FormatProductInfo(const ProductInfo& info) {
  if (info.edition < TB_UNKNOWN || info.edition > TB_VESK) return {};
  const char* vendor = info.vendor >= VENDOR_TOLVANE && info.vendor <= VENDOR_VESK
                           ? kVendorNames[info.vendor]
                           : kVendorNames[VENDOR_NONE];
  // Three 32-bit numbers take up to 11 characters each, so with two dots, two spaces and the
  // terminator 38 bytes are enough.
  char version[48];
  std::snprintf(version, sizeof version, " %i.%i.%i ", info.major, info.minor, info.build);
  return std::string(kEditionNames[info.edition]) + version + vendor;
}
