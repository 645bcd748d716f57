#include "http/transport/transport_errors.h"

#include <array>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/text/format_string.h"
#include "core/text/utf.h"

namespace Http {
namespace {

constexpr const char* kSource = "enterprise/common/http/curl_transport";

struct StatusRow {
  std::uint32_t status;
  std::uint32_t code;
  MessageId text;
};

constexpr std::array<StatusRow, 13> kStatusTable = {{
    {400, 0x247000A, MSG_HTTP_STATUS_400},
    {401, 0x247000B, MSG_HTTP_STATUS_401},
    {403, 0x247000C, MSG_HTTP_STATUS_403},
    {404, 0x247000D, MSG_HTTP_STATUS_404},
    {405, 0x247000E, MSG_HTTP_STATUS_405},
    {409, 0x247000F, MSG_HTTP_STATUS_409},
    {413, 0x2470010, MSG_HTTP_STATUS_413},
    {415, 0x2470011, MSG_HTTP_STATUS_415},
    {429, 0x247001B, MSG_HTTP_STATUS_429},
    {500, 0x2470017, MSG_HTTP_STATUS_500},
    {502, 0x2470015, MSG_HTTP_STATUS_502},
    {503, 0x2470012, MSG_HTTP_STATUS_503},
    {504, 0x2470016, MSG_HTTP_STATUS_504},
}};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

HttpStatusText MapHttpStatusToErrorCode(std::uint32_t status) {
  for (const StatusRow& row : kStatusTable) {
    if (row.status == status) return {row.code, GetMessageStringW(row.text)};
  }
  const std::string number = std::to_string(status);
  return {kUnknownHttpStatus,
          FormatString(GetMessageStringW(MSG_HTTP_STATUS_UNKNOWN), {WideFromUtf8(number)})};
}

Common::Error MakeHttpStatusError(const Common::ErrorSite& site, std::uint32_t status,
                                  const Common::String& message) {
  return Common::Error(MapHttpStatusToErrorCode(status).code, message.c_str(),
                       {Common::ErrorParam::Number("status", status)}, site);
}

std::string TransferServerText(const std::string& server, std::int32_t port) {
  if ((port == 443 && StartsWith(server, "https://")) ||
      (port == 80 && StartsWith(server, "http://"))) {
    return server;
  }
  return server + ":" + std::to_string(port);
}

Common::Error MakeError(const TransferFailure& failure, int curlResult) {
  if (curlResult == 0) return Common::Error();
  const Common::String causeText =
      FormatString(GetMessageStringW(MSG_HTTP_COMMUNICATION_FAILED),
                   {WideFromUtf8(TransferServerText(failure.server, failure.port)),
                    WideFromUtf8(failure.curlMessage)});
  const Common::Error cause(kCurlResultBase + static_cast<std::uint32_t>(curlResult),
                            causeText.c_str(), MV_SITE("MakeError"));
  Common::Error error(kTransferError, GetMessageStringW(MSG_HTTP_TRANSFER_ERROR),
                      {Common::ErrorParam::Narrow("requestType", failure.method),
                       Common::ErrorParam::Narrow("uri", failure.url),
                       Common::ErrorParam::Narrow("host", failure.server),
                       Common::ErrorParam::Number("port", failure.port),
                       Common::ErrorParam::Number("curlResult", curlResult)},
                      MV_SITE("MakeError"));
  error.SetReason(cause);
  return error;
}

}  // namespace Http
