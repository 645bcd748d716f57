// Registration with an enrollment token: before anything is installed the token is
// resolved to its tenant through the enrollment-token API (an interactive run confirms
// the organisation); each component is registered by a tool run with the token, and the
// console page that approves the registration is then opened in the invoking user's web
// browser when a display is available.
//
//   auto helper = std::make_shared<RegisterWithEnrollmentTokenHelper>(options);
//   helper->Prepare();   // FatalError when the token cannot be resolved
#pragma once

#include <string>

#include "registration/strategy/register_helper.h"
#include "resource/temp_resources.h"

class RegisterWithEnrollmentTokenHelper final : public RegisterHelper {
 public:
  using RegisterHelper::RegisterHelper;
  void Prepare() override;
  void RegisterLocal(bool local) override;
  void SetFreshInstall(bool) override {}
  bool RegisterNow(const RegistrationTarget& target, const std::string& title) override;
  bool InitDmsRole() override { return false; }

  // The approval page with the token and the agent core's identifier of this agent; every
  // failure is only logged.
  void OpenEnrollmentStatusInBrowser();

 private:
  void ResolveTenant();

  std::string address_;
  std::string token_;
  std::string tenantName_;
  std::string tenantUuid_;
  CertificateBundle bundle_;
};

// The tool run with the enrollment token's options file (with the transport line of
// GetRegTransportOption), whose text is never logged; the tool's exit code (1 when the
// options file could not be made or written) and its output.
int RunEnlisterWithEnrollmentToken(const std::string& address, const std::string& token,
                                   const std::string& transport, const std::string& componentKey,
                                   const std::string& title, std::string& output);

// The approval page's address: the token and the agent identifier percent-encoded; with
// `masked` the token's place holds "******".
std::string EnrollmentStatusUrl(const std::string& address, const std::string& token,
                                const std::string& agentId, bool masked);
