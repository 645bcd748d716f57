// Request and response bodies of the cloud web clients: the transport carries bytes, the
// clients read and write text.
//
//   const std::string text = BytesToString(result.body);
//   request.body = StringToBytes("client_id=" + id);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string BytesToString(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> StringToBytes(const std::string& text);
