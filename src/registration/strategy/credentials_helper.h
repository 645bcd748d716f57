// Registration by login and password: unattended from --login and --password unchecked;
// with the screen a form asks for them (pre-filled from the options each time) and the
// cloud account API checks them until they are accepted or the user cancels. Each
// component is then registered by a tool run whose options file carries the login and
// the Base64 password, and the DMS role can be set up through the scripting shell.
//
//   auto helper = std::make_shared<RegisterOnZoratHelper>(options);   // extracts the CA bundle
//   helper->Prepare();                                                // ExitError 0 on Cancel
//   helper->RegisterNow(target, title);
#pragma once

#include <string>

#include "registration/strategy/register_helper.h"
#include "resource/temp_resources.h"

class RegisterWithCredentialsHelper : public RegisterHelper {
 public:
  using RegisterHelper::RegisterHelper;
  // Takes the address (--zorat, else the default cloud address), --login and --password
  // as they are; FatalError when a value would break the options file.
  void Prepare() override;
  void RegisterLocal(bool local) override;
  void SetFreshInstall(bool) override {}
  bool RegisterNow(const RegistrationTarget& target, const std::string& title) override;
  bool InitDmsRole() override;

 protected:
  // --zorat, or the default cloud service address.
  std::string ServerAddress() const;

  bool skip_ = false;  // set while the credentials are asked for
  std::string address_;
  std::string login_;
  std::string password_;
};

class RegisterOnZoratHelper final : public RegisterWithCredentialsHelper {
 public:
  using RegisterWithCredentialsHelper::RegisterWithCredentialsHelper;
  // With the screen the credentials form and its check; else as the base.
  void Prepare() override;

 private:
  // One check of login_ and password_; false (after its dialog) when they are refused or
  // the check failed.
  bool CheckCredentialsOnce();

  CertificateBundle bundle_;
};
