// One holder's way into the running kernel: a forced weak install, the precompiled
// modules, a dkms install (after the build tools test) or the weak-modules fallback; then
// the load test and the signing of each module.
#include <unistd.h>

#include <optional>
#include <string>

#include "core/base/run_value.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths.h"
#include "kmod/dkms/dkms_install.h"
#include "kmod/installer/kernel_module_installer_impl.h"
#include "kmod/modules/kernel_modules.h"
#include "kmod/prereq/build_prerequisites.h"
#include "kmod/secureboot/secure_boot_utils.h"
#include "kmod/weak/weak_modules.h"
#include "run/display/local_text.h"
#include "run/operator/operator.h"
#include "run/support/trace_path.h"

namespace {

// The run's answers, whichever holder asked first.
std::optional<bool> g_buildTools;
std::optional<bool> g_weakModules;
const Common::RunValue kAnswers([] {
  g_buildTools.reset();
  g_weakModules.reset();
});

bool BuildToolsPresent() {
  if (!g_buildTools) g_buildTools = CheckRequiredBuildTools();
  return *g_buildTools;
}

bool WeakModulesAgreed() {
  if (!g_weakModules) g_weakModules = AskWeakModulesInstall();
  return *g_weakModules;
}

std::string Local(MessageId message) { return LocalText(GetMessageStringW(message), kNoFitting); }

// True when the holder's modules are in the running kernel.
bool Install(const KernelModuleHolder& holder) {
  const char* name = holder.Name.c_str();
  const char* version = holder.Version.c_str();
  if (holder.IsForceWeakInstall) return InstallModuleViaWeakModules(name, version);
  const bool precompiled = holder.IsBinary && FindPrecompiledModule(name, version);
  if ((precompiled || BuildToolsPresent()) && install_kernel_module(name, version)) return true;
  return WeakModulesAgreed() && InstallModuleViaWeakModules(name, version);
}

bool AllModules(const KernelModuleHolder& holder, bool (*step)(const char*)) {
  for (const std::string& module : holder.modules) {
    if (!step(module.c_str())) return false;
  }
  return true;
}

}  // namespace

bool AskWeakModulesInstall() {
  if (access(Common::GetSystemPathC(Common::SystemPath::kWeakModulesTool), X_OK) != 0) return false;
  Setup::Question question;
  question.title = Local(MSG_WEAK_MODULES_TITLE);
  question.text = Local(MSG_WEAK_MODULES_QUESTION);
  question.buttons = {Local(MSG_UI_NEXT), Local(MSG_UI_SKIP)};
  question.focus = 0;
  question.layout = Setup::Layout::kScrolling;
  return Setup::CurrentOperator().Ask(question).button == 0;
}

void InstallHolder(KernelModuleHolder& holder) {
  if (!holder.IsInstalled && !Install(holder)) return;
  holder.IsInstalled = true;
  if (!AllModules(holder, &CheckModuleLoadable)) return;
  holder.IsChecked = true;
  TracePath("Before Sign");
  if (!AllModules(holder, &SecureBootUtils::sign_kernel_module)) return;
  holder.IsSigned = true;
}
