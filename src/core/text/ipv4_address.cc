#include "core/text/ipv4_address.h"

#include <cstdio>

IPv4Address::IPv4Address(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
    : octets_{a, b, c, d} {
  char buffer[48];  // four 10-digit numbers, three dots and the NUL
  std::snprintf(buffer, sizeof(buffer), "%u.%u.%u.%u", a, b, c, d);
  text_ = buffer;
}
