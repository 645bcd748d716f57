// The inside of the device-authorization client shared by its two files: the transport
// to an endpoint of the metadata and the form bodies.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "registration/server_api/server_api.h"

// A transport for `endpoint` (port 0: the URL's own) for one call. When the server
// address is not plain http, an endpoint that is not https throws kInsecureEndpoint at
// `function`.
std::unique_ptr<Http::Transport> MakeEndpointTransport(RegistrationServerApi& api,
                                                       const std::string& endpoint,
                                                       const char* function);

// "name=value&..." with every value percent-encoded as application/x-www-form-urlencoded.
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields);

// A POST request of `body` with the form content type and an empty path.
Http::TransportRequest FormRequest(const std::string& body);
