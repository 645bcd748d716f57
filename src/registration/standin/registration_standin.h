// STAND-IN until the registration strategies are on main: the names and shapes the setup
// driver calls. No strategy can be made (FatalError naming the strategy the options
// chose), and updates and unregistrations fail. The real code replaces this folder and
// keeps these declarations.
//
//   std::shared_ptr<RegisterHelper> helper = CreateRegisterHelper();
//   helper->Prepare();   // before anything is installed
//   SetInstallStatusBit(target.statusBit, helper->RegisterNow(target, target.progressText));
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// One component that may have to be registered.
struct RegistrationTarget {
  std::string componentKey;  // what the registration and upgrade tools are told
  std::string featureName;
  std::string progressText;  // local encoding
  std::uint32_t statusBit = 0;
};

// The registration strategy chosen from the options.
class RegisterHelper {
 public:
  virtual ~RegisterHelper() = default;
  // Asks for and checks every registration parameter; installer errors when one is missing.
  virtual void Prepare() = 0;
  virtual void SetFreshInstall(bool fresh) = 0;
  virtual bool InitDmsRole() = 0;
  // Runs the registration tool for the target's component; true on success.
  virtual bool RegisterNow(const RegistrationTarget& target, const std::string& progressText) = 0;
};

// The strategy of the options: enrollment token, token, device authorization, or login.
std::shared_ptr<RegisterHelper> CreateRegisterHelper();
// The registration tool in update mode for the component; true on success.
bool UpdateComponentRegistration(const std::string& componentKey);
// The registration tool in unregister mode for the component; true when it exits with 0.
bool UnregisterComponent(const std::string& componentKey);
