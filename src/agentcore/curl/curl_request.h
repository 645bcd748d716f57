// What both agent-core clients share of their HTTP exchanges, without naming libcurl: the
// exception of a failed libcurl call, the log form of header lines (no credential value
// ever reaches the log), the URL join, the status test of a response, the form-value
// encoding and the check that keeps line breaks out of the header lines sent.
//
//   std::string url = Osk::JoinUrl(location, "/api/agent/v1/id");
//   Osk::CheckResponseStatus(response);     // a status outside 200-299 throws
#pragma once

#include <exception>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "agentcore/records/osk_records.h"

namespace Osk {
namespace Curl {

// A libcurl call that failed: the message is the step, ": " and libcurl's text of the
// result code, which is not kept.
class Exception : public std::exception {
 public:
  Exception(int curlCode, const std::string& step);
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace Curl

// Writes "Content-Type…" and "Content-Length…" lines whole, an "Authorization…" line as
// "Authorization: <length of the whole line>", each followed by "; "; other lines not.
std::ostream& WriteHeadersForLog(std::ostream& out, const std::vector<std::string>& lines);
// The same as a text.
std::string HeadersForLog(const std::vector<std::string>& lines);

// Base and path with exactly one '/' between them; either alone when the other is empty.
std::string JoinUrl(const std::string& base, const std::string& path);

// A status outside 200 to 299 (0, 1xx and 3xx included) throws OskErrorException made
// from the response.
void CheckResponseStatus(const OskResponse& response);

// The value percent-encoded for a form body or a query: every byte but A-Z, a-z, 0-9 and
// "-._~" becomes "%" and two upper-case hexadecimal digits.
std::string EscapeFormValue(std::string_view value);

// Throws OskErrorException code 6 when the text (`what`: "header line", "path") holds a CR
// or an LF: sent as it is, it would add lines of its own to the request. The text itself
// (perhaps a token) is not quoted.
void CheckNoLineBreaks(std::string_view what, std::string_view text);
// The same for each line.
void CheckHeaderLines(const std::vector<std::string>& lines);

}  // namespace Osk
