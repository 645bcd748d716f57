// The local-service client's way to the agent-core service: HTTP requests over the
// service's unix socket or to the location the service announces there, each marked with
// the library's user agent and the unit's name, on pooled easy handles. AbortAll stops
// every running request of the connection at once, as a stop signal (core/linux/
// stop_signals.h) does every request of the process.
//
//   auto connection = std::make_shared<Osk::OskConnectionImpl>("installer", "", 32);
//   std::string body = connection->PerformRequestForBody(request);   // 2xx or throws
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "agentcore/curl/handle_pool.h"
#include "agentcore/records/osk_records.h"

namespace Osk {

class OskConnection {
 public:
  virtual ~OskConnection() = default;

  // PerformRequest, then CheckResponseStatus; the body of a 2xx answer.
  virtual std::string PerformRequestForBody(const OskRequest& request) = 0;
  // The connection's unit name, else OSTREL_CONNECT_UNIT_NAME, else the settings' one.
  virtual std::string GetUnitName() = 0;
  // The answer with any status; a failed transfer throws OskErrorException code 3 (12 when
  // aborted or ended by a stop signal, 13 for an unsupported protocol such as an HTTP/0.9 answer),
  // a method outside the six code 6 before anything is sent.
  virtual OskResponse PerformRequest(const OskRequest& request) = 0;
  // The base URL the service announced last.
  virtual std::string GetLocation() = 0;
  // Asks the service anew; the old location stays when that fails.
  virtual void RefreshLocation() = 0;
  // Stops the running requests (code 12); later ones wait until they have stopped.
  virtual void AbortAll() = 0;

 protected:
  OskConnection() = default;
};

class OskConnectionImpl : public OskConnection {
 public:
  // An empty socket path means the service socket below the agent-core home. Asks the
  // service for its location first: that failure leaves the constructor.
  OskConnectionImpl(std::string unitName, std::string socketPath, std::uint16_t poolCapacity);

  std::string PerformRequestForBody(const OskRequest& request) override;
  std::string GetUnitName() override;
  OskResponse PerformRequest(const OskRequest& request) override;
  std::string GetLocation() override;
  void RefreshLocation() override;
  void AbortAll() override;

  // GET "/api/agent/v1/status" over the socket; its text member "location".
  std::string FetchLocation();

 private:
  // One request on a borrowed handle (connection_request.cc).
  OskResponse RunRequest(BorrowedHandle& handle, const OskRequest& request);
  std::string SocketPath() const;

  std::string unitName_;
  std::string socketPath_;
  std::string location_;
  CURLEasyHandlePool pool_;
  std::mutex mutex_;
};

}  // namespace Osk
