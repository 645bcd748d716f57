/*
 * Turns what the run has recorded into one text for the operator and shows it in newt windows or
 * prints it. The text comes from the shared status word, the module installer's report and the
 * summary flags, and is built before the way of showing it is chosen. The Secure Boot status is
 * handled beside that text: it adds a note, decides whether a restart is offered, and is
 * overwritten with the outcome when a key waits to be enrolled.
 */
#include "setup/summary/installation_summary.h"

#include <cstdint>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "kmod/commands/secure_boot_status.h"
#include "kmod/installer/kernel_module_installer.h"
#include "run/detect/system_detect.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/operator/plain_lines.h"
#include "run/product/product_dirs.h"
#include "setup/screen/final_windows.h"
#include "setup/screen/text_output.h"
#include "setup/summary/run_state.h"

namespace {

std::string Text(MessageId id) { return LocalText(GetMessageStringW(id), kNoFitting); }

std::string TextWith(MessageId id, const std::string& argument) {
  return FormatTextArg(Text(id).c_str(), argument.c_str());
}

// True when a step recorded a failure; the word starts as all ones, so a bit that no step touched
// counts as fine.
bool Clear(std::uint32_t bit) { return (InstallStatus & bit) == 0; }

// The services whose failed start the summary names, in its order.
struct ServiceBit {
  // The name is put into the message as it stands, so it must be the service's own name.
  const char* name;
  std::uint32_t bit;
};
constexpr ServiceBit kNamedServices[] = {{"tolvane_agent", 0x2},
                                         {"ostrel", 0x1},
                                         {"tolvane_qovra", 0x20},
                                         {"tolvane_rsm", 0x80},
                                         {"rescue-updater", 0x4000}};

// The lines of the steps whose bit is clear, in the summary's order.
struct ProblemBit {
  std::uint32_t bit;
  MessageId message;
};
constexpr ProblemBit kProblemLines[] = {
    {0x800, MSG_SUMMARY_AGENT_REGISTRATION_FAILED},
    {0x8000, MSG_SUMMARY_STORAGE_NODE_REGISTRATION_FAILED},
    {0x1000, MSG_SUMMARY_PCS_UNSUPPORTED},
    {0x20000, MSG_SUMMARY_BLKSHOT_OTHER_KERNEL},
    {0x40000, MSG_SUMMARY_TVBLK_BUSY},
};

// Joins the heading, the services, the module lines, the other steps and the pointer to the HOWTO.
// With the status word at 0xFFFFFFFD only bit 0x2 is clear, so the one service line names
// tolvane_agent and no line of kProblemLines is added.
std::string ProblemText(const std::string& moduleProblems) {
  std::string text = Text(MSG_SUMMARY_PROBLEMS);
  for (const ServiceBit& service : kNamedServices) {
    if (Clear(service.bit)) text += TextWith(MSG_FAILED_TO_START_SERVICE, service.name);
  }
  text += moduleProblems;
  for (const ProblemBit& problem : kProblemLines) {
    if (Clear(problem.bit)) text += Text(problem.message);
  }
  return text + TextWith(MSG_SUMMARY_SEE_HOWTO, GetProductFamilyDir() + "/HOWTO.INSTALL");
}

// What the operator must know about the modules' key; empty when nothing is to be done.
std::string SecureBootNote(SecureBootStatus status) {
  // The statuses that fall to the default have nothing to tell, and both callers leave the note
  // out when it is empty.
  switch (status) {
    case SecureBootStatus::ImportedWithRootPassword:
      return Text(MSG_SECURE_BOOT_ROOT_PASSWORD);
    case SecureBootStatus::ImportedWithBuiltinPassword:
      // The operator types it at the next boot: it is shown, and never logged.
      return Text(MSG_SECURE_BOOT_ENROLMENT_PASSWORD) + SecureBootEnrolmentPassword() +
             Text(MSG_SECURE_BOOT_PASSWORD_END);
    case SecureBootStatus::NoKernelHeaders:
      return TextWith(MSG_SECURE_BOOT_NO_PACKAGE, GetKernelHeadersPackage());
    default:
      return std::string();
  }
}

// The two outcomes after which a key waits for the next boot. Only for these is a restart offered
// and the stored status replaced.
bool MustEnrolKey(SecureBootStatus status) {
  return status == SecureBootStatus::ImportedWithRootPassword ||
         status == SecureBootStatus::ImportedWithBuiltinPassword;
}

void ShowOnScreen(const std::string& text, SecureBootStatus status) {
  const std::string note = SecureBootNote(status);
  // The note gets a box of its own ahead of the summary, so the operator has read about the key
  // before choosing whether to restart.
  if (!note.empty()) ShowWarningBox(note.c_str(), Text(MSG_UI_OK).c_str());
  const bool enrol = MustEnrolKey(status);
  const std::string restart = Text(MSG_UI_RESTART);
  // A null restart label stands for a summary that has no restart to offer.
  const bool restartChosen =
      RunSummaryWindow(Text(MSG_INSTALLATION_COMPLETED).c_str(), text.c_str(),
                       Text(MSG_UI_EXIT).c_str(), enrol ? restart.c_str() : nullptr);
  // Without a key to enrol the stored status keeps its value, whatever the window returned.
  if (enrol) {
    SetSecureBootStatus(restartChosen ? SecureBootStatus::RebootChosen
                                      : SecureBootStatus::RebootDeclined);
  }
}

void Print(std::string text, SecureBootStatus status) {
  const std::string note = SecureBootNote(status);
  // Printed output has no separate box, so the note follows the summary text as a warning.
  if (!note.empty()) text += "\n" + Text(MSG_WARNING_PREFIX) + note;
  // An unattended run never restarts the machine.
  if (MustEnrolKey(status)) SetSecureBootStatus(SecureBootStatus::RebootDeclined);
  Setup::PrintPlain(Setup::Stream::kOutput, text + "\n");
}

}  // namespace

std::string BuildSummaryText(const std::string& moduleProblems) {
  // Module problems are enough by themselves: with every bit set and one module line, the problem
  // text is still chosen. A clear bit that is in neither table, such as 0x100, also chooses it but
  // adds no line of its own.
  std::string text = InstallStatus != 0xFFFFFFFF || !moduleProblems.empty()
                         ? ProblemText(moduleProblems)
                         : Text(MSG_SUMMARY_CONGRATULATIONS);
  const SummaryFlags& flags = RunSummaryFlags();
  // Both warnings depend on the agent's bit: with 0x2 clear they are left out even if their flags
  // are true. The Java warning below has no such condition.
  if (!Clear(0x2)) {
    if (flags.firewallDetected) text += "\n" + Text(MSG_SUMMARY_FIREWALL);
    if (flags.r1softDetected) text += "\n" + Text(MSG_SUMMARY_R1SOFT);
  }
  if (flags.java8Missing) text += "\n" + Text(MSG_WARNING_PREFIX) + Text(MSG_JAVA8_NOT_INSTALLED);
  return text;
}

void ShowInstallationSummary() {
  std::string problems;
  KernelModuleInstaller::Instance().GetErrorReport(problems);
  const std::string text = BuildSummaryText(problems);
  // Read before anything is shown, because both ways of showing may replace it.
  const SecureBootStatus status = GetSecureBootStatus();
  if (TextScreenActive) {
    ShowOnScreen(text, status);
  } else {
    Print(text, status);
  }
}
