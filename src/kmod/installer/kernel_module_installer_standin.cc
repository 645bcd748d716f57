// STAND-IN until the module installation is on main: there are no modules to install, so
// every step has nothing to do and reports no problem. The module installation replaces
// this file and keeps the interface of kernel_module_installer.h.
#include <string>

#include "core/text/utf.h"
#include "kmod/installer/kernel_module_installer.h"
#include "resource/string_resource.h"

KernelModuleInstaller& KernelModuleInstaller::Instance() {
  static KernelModuleInstaller installer;
  return installer;
}

void KernelModuleInstaller::Init(InstallTransaction&) {}

void KernelModuleInstaller::GetRequiredPackages(std::vector<std::string>&) {}

void KernelModuleInstaller::InstallModules() {}

void KernelModuleInstaller::GetErrorReport(std::string&) const {}

std::string SecureBootEnrolmentPassword() {
  const char16_t* value = FindStringResource("secure_boot_enrolment_password");
  std::string text;
  if (value != nullptr) Utf16ToUtf8(text, value, std::char_traits<char16_t>::length(value));
  return text;
}
