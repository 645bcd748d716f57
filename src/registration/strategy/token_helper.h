// Registration with an access token: the registration token of --token handed to the tool
// as it is, or (RegisterMspOauth2Helper, device_flow.h) a token the OAuth 2.0 device flow
// obtained, with the user code as the deployment tag.
//
//   auto helper = std::make_shared<RegisterMspWithTokenHelper>(options);
//   helper->Prepare();                    // --zorat, --token, --tenant
//   helper->RegisterNow(target, title);   // one tool run with "--token"
#pragma once

#include <cstdint>
#include <string>

#include "registration/strategy/register_helper.h"

class RegisterMspWithTokenHelper : public RegisterHelper {
 public:
  using RegisterHelper::RegisterHelper;
  // Takes --zorat, --token and --tenant; FatalError when a value would break the options
  // file.
  void Prepare() override;
  void RegisterLocal(bool local) override;
  void SetFreshInstall(bool) override {}
  bool RegisterNow(const RegistrationTarget& target, const std::string& title) override;
  bool InitDmsRole() override { return false; }

 protected:
  std::string address_;
  std::uint32_t port_ = 80;  // 443 once prepared; named in log lines
  std::string tenant_;
  std::string token_;
  std::string deploymentTag_;
};

// The tool run with the token's options file (with the transport line of
// GetRegTransportOption); the tool's exit code (1 when the options file could not be made
// or written) and its output.
int RunEnlisterWithToken(const std::string& address, const std::string& token,
                         const std::string& deploymentTag, const std::string& tenant,
                         const std::string& transport, const std::string& componentKey,
                         const std::string& title, std::string& output);
