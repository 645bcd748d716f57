// The registration strategy of an installation, as the install and uninstall drivers use
// it: made by CreateRegisterHelper from the options the program hands over, prepared
// before anything is installed (it asks and checks what it needs), then run once per new
// component. The tool's failures end in the shared error display and a false result;
// update and unregistration run the tool outside any strategy.
//
//   std::shared_ptr<RegisterHelper> helper = CreateRegisterHelper(options);
//   helper->Prepare();   // before anything is installed; ExitError 0 for "Cancel"
//   SetInstallStatusBit(target.statusBit, helper->RegisterNow(target, target.progressText));
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "registration/strategy/registration_options.h"

// One component that may have to be registered.
struct RegistrationTarget {
  std::string componentKey;  // what the registration and upgrade tools are told
  std::string featureName;
  std::string progressText;  // local encoding
  std::uint32_t statusBit = 0;
};

class RegisterHelper {
 public:
  explicit RegisterHelper(Registration::RegistrationOptions options)
      : options_(std::move(options)) {}
  RegisterHelper(const RegisterHelper&) = delete;
  RegisterHelper& operator=(const RegisterHelper&) = delete;
  virtual ~RegisterHelper() = default;

  // Gathers and checks every registration parameter; ExitError 0 when the user cancels,
  // FatalError when one is missing or unusable.
  virtual void Prepare() = 0;
  // Local registration: InternalError in every strategy.
  virtual void RegisterLocal(bool local) = 0;
  virtual void SetFreshInstall(bool fresh) = 0;
  // Runs the registration tool for the target's component, `title` on its progress; true
  // when the component was registered.
  virtual bool RegisterNow(const RegistrationTarget& target, const std::string& title) = 0;
  // The DMS role set-up; false at once except in the credentials strategy.
  virtual bool InitDmsRole() = 0;
  // The tool's failure by its exit code and output, shown and logged (exit code 0: nothing).
  virtual void ShowRegistrationError(const std::string& address, std::uint32_t exitCode,
                                     const std::string& output);

 protected:
  // The options the strategy was made with.
  const Registration::RegistrationOptions options_;
};

// The strategy of the options: enrollment token, token, device authorization, or login.
std::shared_ptr<RegisterHelper> CreateRegisterHelper(
    const Registration::RegistrationOptions& options);
// The registration tool in update mode for the component, up to 31 runs 10 seconds apart;
// true on success.
bool UpdateComponentRegistration(const std::string& componentKey);
// The registration tool in unregister mode for the component; true when it exits with 0.
bool UnregisterComponent(const std::string& componentKey);
