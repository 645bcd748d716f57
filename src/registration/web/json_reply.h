// The JSON replies of the cloud web clients, read with jsoncpp's reader (comments
// allowed): a text that is not JSON is error 0xAC0004 with the reader's formatted
// messages, and so is a value of the wrong kind that jsoncpp refuses to convert, so that
// no library exception leaves a client.
//
//   Json::Value root = Registration::ParseJsonReply(text, MV_SITE("GetDeviceAuthorizationData"));
//   std::string code = Registration::ReadJsonValues(
//       [&] { return root["device_code"].asString(); }, MV_SITE("GetDeviceAuthorizationData"));
#pragma once

#include <json/json.h>

#include <cstdint>
#include <exception>
#include <string>

#include "core/error/error.h"

namespace Registration {

inline constexpr std::uint32_t kJsonParseError = 0xAC0004;

// True and the root when `text` is JSON; else false and the reader's formatted messages.
bool ReadJson(const std::string& text, Json::Value& root, std::string& errors);

// The root of `text`; 0xAC0004 at `site` when it is not JSON.
Json::Value ParseJsonReply(const std::string& text, const Common::ErrorSite& site);

// Runs `read`; an exception of jsoncpp (a member of the wrong kind) becomes 0xAC0004 with
// the exception's text at `site`.
template <typename Read>
auto ReadJsonValues(Read&& read, const Common::ErrorSite& site) -> decltype(read()) {
  try {
    return read();
  } catch (const Json::Exception& error) {
    throw Common::Error(kJsonParseError, error.what(), site);
  }
}

}  // namespace Registration
