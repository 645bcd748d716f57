// The product-information record every product of the family describes itself with: an
// edition, a three-part version and a vendor, and its text form, which is what an
// installed uninstaller answers for --product-info ("TB_CLOUD 26.11.43601 VENDOR_TOLVANE").
//
//   std::printf("%s\n", FormatProductInfo(GetThisProductInfo()).c_str());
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
