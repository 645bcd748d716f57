// An IPv4 address as its four numbers in the order written and its dotted
// text. Numbers above 255 are kept and printed as they are.
//
//   IPv4Address address(192, 168, 0, 1);   // address.Text() == "192.168.0.1"
#pragma once

#include <array>
#include <cstdint>
#include <string>

class IPv4Address {
 public:
  IPv4Address(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

  const std::string& Text() const { return text_; }
  const std::array<std::uint32_t, 4>& Octets() const { return octets_; }

 private:
  std::string text_;
  std::array<std::uint32_t, 4> octets_;
};
