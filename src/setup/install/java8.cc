/*
 * Looks for Java 8 by running the java command, then tries the package tool named by the detected
 * system flags, and finally tells the operator. Each step is reached only when the one before it
 * failed. The run ends only if the operator picks "Exit"; otherwise the summary flag records the
 * gap.
 */
#include "setup/install/java8.h"

#include <cstdio>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "files/process/command_runner.h"
#include "run/detect/system_detect.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/operator/status_window.h"
#include "setup/summary/run_state.h"

namespace {

// java prints its version to the error stream, hence 2>&1. Version 8 calls itself "1.8.0_...", so
// "1.8" is searched for; a command that fails counts as no Java.
bool HasJava8() {
  TraceLog::Info("Detect Java 8.\nTry to run command: java -version 2>&1");
  std::string output;
  const int status = Common::CommandRunner::Current().Run("java -version 2>&1", {}, &output);
  TraceLog::Info("ret: %d\nout: %s", status, output.c_str());
  return status == 0 && output.find("1.8") != std::string::npos;
}

// The install of the flag's package inside a status window; false when no flag names one
// or the install failed.
bool InstallThroughPackageTool(SystemPackageInstaller& installer) {
  // With both flags set yum wins. The package name follows the same choice, since the two families
  // name it differently.
  const bool yum = TestDefConfigFlag(LV_INSTALL_JAVA8_FOR_TMS_VIA_YUM);
  if (!yum && !TestDefConfigFlag(LV_INSTALL_JAVA8_FOR_TMS_VIA_APT)) return false;
  const std::string package = yum ? "java-1.8.0-openjdk-headless" : "openjdk-8-jre-headless";
  const std::string text = FormatTextArg(
      LocalText(GetMessageStringW(MSG_INSTALLING_REQUIRED_PACKAGE), 0), package.c_str());
  // The window stays open for as long as this object lives, which covers the install and the
  // failure mark.
  Setup::StatusWindow window({50, 4, "", text});
  const bool installed = yum ? installer.InstallViaYum(package) : installer.InstallViaApt(package);
  if (!installed) window.Failed();
  return installed;
}

// "Exit" ends the run; unattended the text is printed and the run goes on.
void TellJava8Missing() {
  Setup::Question question;
  question.title = LocalText(GetMessageStringW(MSG_MESSAGE), 0);
  question.text = LocalText(GetMessageStringW(MSG_JAVA8_NOT_INSTALLED), 0);
  question.note = LocalText(GetMessageStringW(MSG_JAVA8_EXIT_OR_SKIP), 0);
  question.buttons = {LocalText(GetMessageStringW(MSG_EXIT), 0),
                      LocalText(GetMessageStringW(MSG_SKIP), 0)};
  question.unattended = {1, question.text + "\n"};
  // Buttons count from 0 in the order listed: 0 is "Exit", 1 is "Skip" and also the unattended
  // answer.
  if (Setup::CurrentOperator().Ask(question).button == 0) throw ExitError(1);
}

}  // namespace

void InstallJava8(SystemPackageInstaller& installer) {
  if (HasJava8()) return;
  TraceLog::Info("Installing the Java 8 via package manager");
  if (InstallThroughPackageTool(installer)) return;
  TellJava8Missing();
  // Reached only when the run goes on without Java 8; choosing "Exit" has already thrown.
  RunSummaryFlags().java8Missing = true;
  TraceLog::Error("Failed to install the Java 8");
}
