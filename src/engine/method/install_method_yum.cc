/*
 * Installs system packages by running yum and looks them up with rpm -q. InstallMethodYUM::Install
 * checks for the package, asks for consent, then lets RunYumCommand start yum and FollowOutput
 * read it line by line, turning lines into progress and putting a failing mirror to the operator.
 * InstallPackageViaYum is the plainer path: one blocking run, no progress and no mirror question,
 * with a bool as result. The consent variable is shared by both, so the first answer holds for the
 * rest of the run.
 */
#include "engine/method/install_method_yum.h"

#include <signal.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/base/run_value.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/text/narrow_copy.h"
#include "engine/package/package.h"
#include "files/linux/shell_quote.h"
#include "files/process/child_output.h"
#include "files/process/command_runner.h"
#include "run/display/local_text.h"
#include "run/display/placeholder_text.h"
#include "run/errors/installer_error.h"
#include "run/log/trace_log.h"
#include "run/operator/operator.h"
#include "run/operator/package_progress.h"
#include "run/sysfacts/os_release.h"

namespace {

constexpr const char* kSource =
    "products/vaultkit/install/msi/linux_install/mvsetup_utils/"
    "install_method_yum";
constexpr std::uint32_t kProgressTotal = 100000;

// -1 not asked yet, 0 refused, 1 agreed; shared by both ways of installing.
int consent = -1;
const Common::RunValue kConsent([] { consent = -1; });

const char* Text(MessageId id) { return LocalText(GetMessageStringW(id), 0); }

[[noreturn]] void RaiseYumError(const char* package) {
  YumError error;
  error.FormatMessageId(GetMessageStringW(MSG_YUM_PACKAGE_FAILED), package);
  throw error;
}

// The first 20 lines move the bar in even steps to just past half; each further line covers
// a twentieth of what is left, so the bar never reaches the end before yum does.
std::uint32_t Advance(std::uint32_t done) {
  // Starting from 1, twenty lines lead to 50001. 100000 / 50001 is 1, so the next line adds 49999
  // / 20 = 2499 and gives 52500. With fewer than 20 units left the integer division adds nothing,
  // and the value rests at 99981. `done` must not be 0, which FollowOutput ensures by starting at
  // 1.
  return kProgressTotal / done > 1 ? done + 2500 : done + (kProgressTotal - done) / 20;
}

// The host of the last address yum printed ("://host/...").
void NoteMirrorHost(const char* line, std::string& host) {
  const char* scheme = std::strstr(line, "://");
  if (scheme == nullptr || scheme[3] == '\0') return;
  // The search starts one character past the host's first, so a host taken here is not empty;
  // without a closing slash the earlier host stays.
  const char* slash = std::strchr(scheme + 4, '/');
  if (slash != nullptr) host.assign(scheme + 3, slash);
}

// A question with "Continue" and "Skip", titled "Message".
Setup::Question ContinueOrSkip(std::string text, const char* note) {
  Setup::Question question;
  question.title = Text(MSG_MESSAGE);
  question.text = std::move(text);
  question.note = note;
  // Callers rely on this order: button 0 is "Continue" and button 1 is "Skip".
  question.buttons = {Text(MSG_CONTINUE), Text(MSG_SKIP)};
  return question;
}

// True for "Continue"; unattended the question is printed and answered "Skip".
bool AskOtherMirror(const std::string& host) {
  Setup::Question question = ContinueOrSkip(
      FormatTextArg(Text(MSG_YUM_MIRROR_FAILED), host.c_str()), Text(MSG_YUM_TRY_OTHER_MIRROR));
  question.focus = 1;
  question.unattended.notice = question.text + "\n";
  return Setup::CurrentOperator().Ask(question).button == 0;
}

// Reads yum's output until its end, or until the operator gives up on a mirror (then the
// command's group is killed); true when cancelled.
bool FollowOutput(Common::RunningCommand& yum, rpmProgress* progress) {
  std::uint32_t done = 1;
  std::string mirror;
  Common::ChildOutput output(yum);
  for (std::string line; output.ReadLine(line, 4096);) {
    done = Advance(done);
    if (progress != nullptr) progress->Update(done, kProgressTotal);
    // The line that announces the switch is not searched for a host: the name shown comes from the
    // latest earlier line that held an address.
    if (line.find("Trying other mirror") == std::string::npos) {
      NoteMirrorHost(line.c_str(), mirror);
      continue;
    }
    if (AskOtherMirror(mirror)) {
      mirror.clear();  // a new reading pass
      continue;
    }
    TraceLog::Info("YUM transaction cancelled by user, killing.");
    // Output after this point is left unread; RunYumCommand still waits for the killed process.
    yum.Signal(SIGKILL);
    return true;
  }
  return false;
}

std::string FailureText(const char* package) {
  std::string version;
  if (IsDeprecatedAlmaLinux(version)) {
    return FormatTextArgs2(Text(MSG_YUM_INSTALL_FAILED_ALMALINUX), package, version.c_str());
  }
  return FormatTextArg(Text(MSG_YUM_INSTALL_FAILED), package);
}

// On screen "Exit" ends the run (ExitError 1); otherwise the failure is told and raised.
[[noreturn]] void ReportInstallFailure(const char* package) {
  Setup::Question question;
  question.title = Text(MSG_MESSAGE);
  question.text = FailureText(package);
  question.note = Text(MSG_JAVA8_EXIT_OR_SKIP);
  question.buttons = {Text(MSG_EXIT), Text(MSG_SKIP)};
  // Index 1 is "Skip", so an unattended run prints the text and goes on to the YumError.
  question.unattended = {1, question.text + "\n"};
  if (Setup::CurrentOperator().Ask(question).button == 0) throw ExitError(1);
  RaiseYumError(package);
}

}  // namespace

bool HasYumConsent() { return consent == 1; }

bool AskYumConsent(const char* packageName) {
  // A stored answer ends it here, so packageName shapes only the first question and one agreement
  // covers later packages.
  if (consent >= 0) return consent == 1;
  Setup::Question question = ContinueOrSkip(
      packageName != nullptr ? FormatTextArg(Text(MSG_YUM_PACKAGE_MISSING), packageName)
                             : std::string(Text(MSG_YUM_PACKAGES_MISSING)),
      Text(packageName != nullptr ? MSG_YUM_MAY_INSTALL_PACKAGE : MSG_YUM_MAY_INSTALL_PACKAGES));
  question.unattended.notice = std::string(Text(MSG_YUM_UNATTENDED_INSTALL)) + "\n";
  const bool skip = Setup::CurrentOperator().Ask(question).button == 1;
  consent = skip ? 0 : 1;
  return consent == 1;
}

bool InstallPackageViaYum(const std::string& name, const std::string& installName) {
  Common::CommandRunner& runner = Common::CommandRunner::Current();
  // Any failure of the query, not just a missing package, leads on to the installation.
  if (runner.Run("LANG=C rpm -q " + ShellQuote(name) + " >/dev/null 2>&1", {}, nullptr) == 0) {
    TraceLog::Info("%s package detected", name.c_str());
    return true;
  }
  if (!AskYumConsent(name.c_str())) {
    TraceLog::Warning("Canceled by user installing %s package using YUM", name.c_str());
    return false;
  }
  // `name` is what the rpm database is asked for and `installName` what yum is given; an empty
  // `installName` means they are the same. skip_if_unavailable lets yum go on past a repository it
  // cannot reach.
  const std::string command = "LANG=C yum -y --setopt=skip_if_unavailable=True install " +
                              ShellQuote(installName.empty() ? name : installName) + " 2>&1";
  TraceLog::Info("Installing %s package using YUM, trying to run command: %s", name.c_str(),
                 command.c_str());
  std::string output;
  const int status = runner.Run(command, {}, &output);
  if (status != 0) {
    TraceLog::Error("Error after executing %s while installing %s using YUM:\n%sReturn value: %d",
                    command.c_str(), name.c_str(), output.c_str(), status);
    return false;
  }
  TraceLog::Info("ret: %d\nout: %s", 0, output.c_str());
  return true;
}

int RunYumCommand(const std::string& command, rpmProgress* progress) {
  TraceLog::Info("Running '%s':", command.c_str());
  Common::CommandOptions options;
  options.cleanLibraryEnvironment = true;
  // FollowOutput searches for the English words "Trying other mirror", which a translated yum
  // would not print.
  options.environmentEdits = {"LANG=C"};
  options.newProcessGroup = true;  // so that a refusal kills this yum and nothing else
  std::unique_ptr<Common::RunningCommand> yum =
      Common::CommandRunner::Current().Start(command + " 2>&1", options);
  if (!yum) {
    TraceLog::Error("Error running %s", command.c_str());
    return 1;
  }
  const bool cancelled = FollowOutput(*yum, progress);
  // Waited for even after a cancellation, so the killed process is collected before the function
  // returns.
  const int status = yum->Wait();
  if (cancelled) return 1;
  // A yum ended by a signal has failed too.
  if (status < 0) return 1;
  // Advance stops short of the total, so only a successful yum fills the bar here; on failure it
  // stays where it was.
  if (status == 0 && progress != nullptr) progress->Update(100, 100);
  return status;
}

bool InstallMethodYUM::IsInstalled(const std::string& name) {
  const std::string command = "rpm -q " + ShellQuote(name) + " >/dev/null 2>&1";
  return Common::CommandRunner::Current().System(command) == 0;
}

void InstallMethodYUM::Install(Package* package, rpmProgress* progress, const bool*) {
  if (package == nullptr || package->IsRpmFile()) {
    InternalError error(kSource, 190);
    error.Format("Trying to install rpm package by YUM install method");
    throw error;
  }
  const char* path = package->GetFilePath() != nullptr ? package->GetFilePath() : "";
  const std::unique_ptr<char[]> name = NarrowCopy(package->GetName().getTerminatedBuffer());
  // Checked before the consent, so an installed package causes no question.
  if (IsInstalled(name.get() != nullptr ? name.get() : "")) {
    TraceLog::Warning(
        "InstallMethodYUM: installation of already installed package %s was requested, "
        "skipping.",
        path);
    return;
  }
  TraceLog::Warning("InstallMethodYUM: installing package %s.", path);
  if (!AskYumConsent(nullptr)) {
    TraceLog::Warning("Canceled by user installing required YUM package %s", path);
    // Unlike the apt method, a refusal raises an error here instead of returning after the
    // warning.
    RaiseYumError(path);
  }
  const std::string command =
      std::string("yum -y --setopt=skip_if_unavailable=True install ") + ShellQuote(path);
  // Non-zero covers a yum that did not start, was cancelled or was ended by a signal, as well as
  // its own failure codes.
  if (RunYumCommand(command, progress) != 0) ReportInstallFailure(path);
}
