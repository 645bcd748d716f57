// The product-information record every product of the family describes itself with: an
// edition, a three-part version and a vendor, and its text form, which is what an
// installed uninstaller answers for --product-info ("TB_CLOUD 26.11.43601 VENDOR_TOLVANE").
//
//   std::printf("%s\n", FormatProductInfo(GetThisProductInfo()).c_str());
//   ProductInfo installed = ParseProductInfo(answer);   // the zero record when unreadable
#pragma once

#include <string>

enum ProductEdition : int {
  TB_UNKNOWN = 0,
  TB_NONE = 1,
  TB_STANDALONE = 2,
  TB_ADVANCED = 3,
  TB_CLOUD = 4,
  TB_VESK = 5,
};

enum ProductVendor : int {
  VENDOR_NONE = 0,
  VENDOR_TOLVANE = 1,
  VENDOR_KELDRIN = 2,
  VENDOR_VESK = 3,
};

// The zero record (all fields 0) stands for a product whose record cannot be obtained.
struct ProductInfo {
  int edition = TB_UNKNOWN;
  int major = 0;
  int minor = 0;
  int build = 0;
  int vendor = VENDOR_NONE;
};

// This program's record: the cloud edition, the program's version, this maker.
ProductInfo GetThisProductInfo();
// "<edition> <major>.<minor>.<build> <vendor>"; empty for an edition outside 0-5, a vendor
// outside 1-3 written "VENDOR_NONE".
std::string FormatProductInfo(const ProductInfo& info);
// Reads "<edition> <major>.<minor>.<build> <vendor>": the zero record with fewer than the
// first four fields; an edition or vendor word that names none gives 0.
ProductInfo ParseProductInfo(const std::string& text);
// "<major>.<minor>.<build>.0".
std::string FormatFourPartVersion(const ProductInfo& info);

// The text without leading and trailing spaces, line feeds and carriage returns (tabs
// stay).
std::string TrimBlanks(const std::string& text);
// True, with the value, for 1 to 9 decimal digits; `value` is untouched otherwise.
bool ParseBuildNumber(const std::string& text, int& value);
