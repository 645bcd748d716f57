// The installer's lines of the final summary: per holder the first of not installed (with
// the explanation of a failed snapshot-module build), not loadable, or not signed under
// Secure Boot.
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "kmod/commands/kmod_commands.h"
#include "kmod/commands/secure_boot_status.h"
#include "kmod/installer/kernel_module_installer_impl.h"
#include "kmod/prereq/build_prerequisites.h"
#include "resource/string_resource.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"

namespace {

// A report text with the module's name.
std::string Named(MessageId message, const std::string& name) {
  return FormatTextArg(CatalogueUtf8(GetMessageStringW(message)).c_str(), name.c_str());
}

// A report text with the address of its article (a named string).
std::string Article(MessageId message, const char* address) {
  return FormatTextArg(LocalText(GetMessageStringW(message), kNoFitting),
                       FindStringResourceUtf8(address, "").c_str());
}

void ReportNotInstalled(const KernelModuleHolder& holder, std::string& text) {
  text += Named(MSG_KMOD_REPORT_NOT_INSTALLED, holder.Name);
  if (holder.Name != "blkshot26") return;
  text += Article(MSG_KMOD_REPORT_DISK_BACKUPS, "disk_backups_kb_url");
  const std::string explanation = GetDkmsBuildErrorMessage("blkshot26", holder.Version.c_str());
  if (!explanation.empty()) {
    text += explanation;
  } else if (!IsStandardKernelForOs()) {
    text += Article(MSG_KMOD_REPORT_NONSTANDARD_KERNEL, "nonstandard_kernel_kb_url");
  }
}

void ReportHolder(const KernelModuleHolder& holder, std::string& text) {
  if (!holder.IsInstalled) {
    ReportNotInstalled(holder, text);
  } else if (!holder.IsChecked) {
    text += Named(MSG_KMOD_REPORT_NOT_LOADED, holder.Name);
  } else if (!holder.IsSigned && GetSecureBootStatus() != SecureBootStatus::SecureBootOff) {
    text += Named(MSG_KMOD_REPORT_NOT_SIGNED, holder.Name);
    if (GetSecureBootStatus() == SecureBootStatus::UserMustSign) {
      text += Article(MSG_KMOD_REPORT_SIGN_YOURSELF, "secure_boot_signing_kb_url");
    }
  }
}

}  // namespace

void KernelModuleInstallerImpl::GetErrorReport(std::string& text) const {
  for (const KernelModuleHolder* holder : Ordered()) ReportHolder(*holder, text);
}
