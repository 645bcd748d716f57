/*
 * Turns product records into text and back, and holds the small text helpers the detection code
 * shares. Both directions use the same two name tables, whose positions are the enum values, so a
 * record with a valid edition and vendor survives being written and read again. Unknown words fall
 * back to index 0, which is the unknown edition or no vendor.
 */
#include "run/product/product_info.h"

#include <cstdio>

#include "run/version.h"

namespace {

// The order must match ProductEdition, as kVendorNames must match ProductVendor: index 4 is
// "TB_CLOUD" because TB_CLOUD is 4.
constexpr const char* kEditionNames[] = {"TB_UNKNOWN",  "TB_NONE",  "TB_STANDALONE",
                                         "TB_ADVANCED", "TB_CLOUD", "TB_VESK"};
constexpr const char* kVendorNames[] = {"VENDOR_NONE", "VENDOR_TOLVANE", "VENDOR_KELDRIN",
                                        "VENDOR_VESK"};

// The index of the word in the table, 0 when it names none.
template <std::size_t N>
int IndexOf(const char* const (&names)[N], const std::string& word) {
  for (std::size_t i = 0; i < N; ++i) {
    if (word == names[i]) return static_cast<int>(i);
  }
  return 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r'; }

}  // namespace

ProductInfo GetThisProductInfo() {
  return {TB_CLOUD, kSetupVersionMajor, kSetupVersionMinor, kSetupVersionBuild, VENDOR_TOLVANE};
}

std::string FormatProductInfo(const ProductInfo& info) {
  // The edition is used as an index below, so a value outside the table has to be turned away
  // first.
  if (info.edition < TB_UNKNOWN || info.edition > TB_VESK) return {};
  const char* vendor = info.vendor >= VENDOR_TOLVANE && info.vendor <= VENDOR_VESK
                           ? kVendorNames[info.vendor]
                           : kVendorNames[VENDOR_NONE];
  char version[48];
  std::snprintf(version, sizeof version, " %i.%i.%i ", info.major, info.minor, info.build);
  return std::string(kEditionNames[info.edition]) + version + vendor;
}

ProductInfo ParseProductInfo(const std::string& text) {
  char edition[64] = "";
  char vendor[64] = "";
  ProductInfo info;
  // The width 63 leaves room for the closing null in each 64-byte buffer. "TB_CLOUD 26.11.43601
  // VENDOR_TOLVANE" gives 5 fields, edition 4 and vendor 1.
  const int fields = std::sscanf(text.c_str(), "%63s %i.%i.%i %63s", edition, &info.major,
                                 &info.minor, &info.build, vendor);
  // sscanf may have stored some numbers by now, so a fresh record is returned, not `info`.
  if (fields < 4) return {};
  info.edition = IndexOf(kEditionNames, edition);
  info.vendor = fields == 5 ? IndexOf(kVendorNames, vendor) : VENDOR_NONE;
  return info;
}

std::string FormatFourPartVersion(const ProductInfo& info) {
  char text[64];
  std::snprintf(text, sizeof text, "%i.%i.%i.0", info.major, info.minor, info.build);
  return text;
}

std::string TrimBlanks(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool ParseBuildNumber(const std::string& text, int& value) {
  // Nine digits reach at most 999999999, which fits a 32-bit int; a tenth could overflow the sum
  // below.
  if (text.empty() || text.size() > 9) return false;
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  value = number;
  return true;
}
