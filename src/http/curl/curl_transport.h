// The transport over libcurl: every request gets a fresh easy handle, while the requests
// of one transport share DNS answers, TLS sessions, connections and cookies through one
// libcurl share object, so one transport may serve several threads at once. TLS trust,
// time-out, redirect and proxy settings come from the factory's options object. A stop
// signal (core/linux/stop_signals.h) ends a running transfer within a second, as a failed
// one (libcurl's result 42), so that a run asked to stop does not wait out its time-out.
//
//   auto options = std::make_shared<Http::Curl::GlobalOptions>();
//   Http::Curl::TransportFactory factory(options);
//   auto transport = factory.CreateWithToken({"https://cloud.example", 443}, {"Bearer", t});
#pragma once

#include <memory>

#include "http/curl/global_options.h"
#include "http/transport/transport.h"

namespace Http::Curl {

class TransportFactory final : public Http::TransportFactory {
 public:
  // Every transport made gets `options` (may be null: libcurl's defaults, no redirects).
  explicit TransportFactory(std::shared_ptr<GlobalOptions> options);

  // Throws 0x2470007 "Failed to initialize curl share" when libcurl cannot share.
  std::unique_ptr<Http::Transport> Create(const TransportConnection& connection,
                                          const TransportCredentials& credentials) override;
  std::unique_ptr<Http::Transport> CreateWithToken(const TransportConnection& connection,
                                                   const TransportToken& token) override;

  const std::shared_ptr<GlobalOptions>& Options() const { return options_; }

 private:
  std::shared_ptr<GlobalOptions> options_;
};

}  // namespace Http::Curl
