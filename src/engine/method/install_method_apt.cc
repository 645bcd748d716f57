/*
 * Installs system packages by running apt-get and asks dpkg what is already there. Two paths lead
 * to apt-get: InstallMethodAPT::Install follows the output live and feeds an AptProgressScanner,
 * while InstallPackageViaApt runs the command to its end and reports a bool. Both pass through
 * AskAptConsent first, whose one answer is shared for the run, so a refusal on one path also stops
 * the other. Failures on the first path go to the operator and end in ExitError or AptError.
 */
#include "engine/method/install_method_apt.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "core/base/run_value.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "engine/method/install_method_apt_impl.h"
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

namespace {

constexpr const char* kUnit =
    "products/vaultkit/install/msi/linux_install/mvsetup_utils/install_method_apt";
constexpr char kDatabaseMarker[] = "Reading database ... ";
// sizeof counts the closing zero byte, hence the minus one: 21 characters.
constexpr std::size_t kMarkerLength = sizeof kDatabaseMarker - 1;

const char* Catalogue(MessageId id) { return LocalText(GetMessageStringW(id), kNoFitting); }

void Finish(rpmProgress* progress) {
  if (progress != nullptr) progress->Update(100, 100);
}

std::string NameOf(const Package& package) {
  const char* path = package.GetFilePath();
  return path != nullptr ? path : "";
}

// Leaves by ExitError when the operator chooses to end the setup and by AptError otherwise, so
// callers need no return after it.
[[noreturn]] void RaiseInstallFailure(const std::string& name) {
  if (AskStopAfterAptFailure(name)) throw ExitError(1);
  AptError error;
  error.Format("Failed to install package %s using APT", name.c_str());
  throw error;
}

// Reads the command's output to its end into `output`, feeding the scanner.
void ReadOutput(const Common::RunningCommand& running, const std::string& command,
                AptProgressScanner& scanner, std::string& output) {
  Common::ChildOutput reader(running);
  for (std::string piece; reader.Read(piece); piece.clear()) {
    output += piece;
    scanner.Feed(piece.data(), piece.size());
  }
  // A read error is only logged; the caller still judges the command by its exit status.
  if (reader.Error() != 0) {
    TraceLog::Error("Failed to read out of command %s, something went wrong %s", command.c_str(),
                    std::strerror(reader.Error()));
  }
}

}  // namespace

// A function-local static is set up on the first call, so the answer is usable from other source
// files whatever the order of their static initialisation.
int& AptConsentAnswer() {
  static int answer = -1;
  return answer;
}

namespace {

const Common::RunValue kConsent([] { AptConsentAnswer() = -1; });

}  // namespace

void AptProgressScanner::Feed(const char* data, std::size_t size) {
  pending_.append(data, size);
  // Each pass cuts the text up to and including the marker just found, so the loop ends, and
  // several percentages in one piece are reported in their order.
  for (std::size_t at; (at = pending_.find(kDatabaseMarker)) != std::string::npos;) {
    pending_.erase(0, at + kMarkerLength);
    std::istringstream rest(pending_);
    int percent = 0;
    if (!(rest >> percent)) percent = 0;
    // "45%" reads as 45 and moves the bar to 40. Values under 6 would give zero or wrap round in
    // the unsigned cast, and numbers above 99, such as a count of files after the marker, are
    // passed over.
    if (percent >= 6 && percent <= 99 && progress_ != nullptr) {
      progress_->Update(static_cast<std::uint64_t>(percent - 5), 100);
    }
  }
  // No whole marker is left here, so the last 21 characters are enough to hold the start of one
  // that the next piece completes.
  if (pending_.size() > kMarkerLength) pending_.erase(0, pending_.size() - kMarkerLength);
}

bool HasAptConsent() { return AptConsentAnswer() == 1; }

bool AskAptConsent(const char* package) {
  int& answer = AptConsentAnswer();
  // An answer already given wins over the argument: the package name only words the first
  // question, and the consent then covers later packages too.
  if (answer == 0 || answer == 1) return answer == 1;
  Setup::Question question;
  question.title = Catalogue(MSG_UI_MESSAGE);
  question.text = package != nullptr ? FormatTextArg(Catalogue(MSG_APT_PACKAGE_MISSING), package)
                                     : std::string(Catalogue(MSG_APT_PACKAGES_MISSING));
  question.note = Catalogue(package != nullptr ? MSG_APT_CONTINUE_ONE : MSG_APT_CONTINUE_MANY);
  question.buttons = {Catalogue(MSG_CONTINUE), Catalogue(MSG_SKIP)};
  question.unattended.notice = std::string(Catalogue(MSG_APT_TRYING)) + "\n";
  // Button 1 is "Skip" in the list above; any other answer counts as agreement.
  const bool skip = Setup::CurrentOperator().Ask(question).button == 1;
  answer = skip ? 0 : 1;
  return answer == 1;
}

// Unattended the failure is printed and the run goes on to the error.
bool AskStopAfterAptFailure(const std::string& package) {
  Setup::Question question;
  question.title = Catalogue(MSG_UI_MESSAGE);
  question.text = FormatTextArg(Catalogue(MSG_APT_REQUIRED_PACKAGE_FAILED), package.c_str());
  question.note = Catalogue(MSG_JAVA8_EXIT_OR_SKIP);
  question.buttons = {Catalogue(MSG_EXIT), Catalogue(MSG_SKIP)};
  question.unattended = {1, question.text + "\n"};
  return Setup::CurrentOperator().Ask(question).button == 0;
}

bool InstallPackageViaApt(const std::string& name) {
  std::string output;
  const std::string query = "LANG=C dpkg -s " + ShellQuote(name) + " 2>/dev/null";
  // dpkg -s also succeeds for a removed package whose configuration files remain, so the status
  // line must match as well; LANG=C keeps that line in English.
  if (Common::CommandRunner::Current().Run(query, {}, &output) == 0 &&
      output.find("Status: install ok installed") != std::string::npos) {
    TraceLog::Info("%s package detected", name.c_str());
    return true;
  }
  if (!AskAptConsent(name.c_str())) {
    TraceLog::Warning("Canceled by user installing %s package using APT", name.c_str());
    return false;
  }
  const std::string command =
      "LANG=C apt-get --assume-yes -qq install " + ShellQuote(name) + " 2>&1";
  TraceLog::Info("Installing %s package using APT, trying to run command: %s", name.c_str(),
                 command.c_str());
  Common::CommandOptions clean;
  clean.cleanLibraryEnvironment = true;
  const int status = Common::CommandRunner::Current().Run(command, clean, &output);
  if (status != 0) {
    TraceLog::Error("Error after executing %s while installing %s using APT:\n%sReturn value: %d",
                    command.c_str(), name.c_str(), output.c_str(), status);
    return false;
  }
  TraceLog::Info("ret: %d\nout: %s", status, output.c_str());
  return true;
}

void InstallRpmViaApt() {
  if (InstallPackageViaApt("rpm")) return;
  AptError error;
  error.Format("Failed to install package %s using APT", "rpm");
  throw error;
}

bool InstallMethodAPT::IsInstalled(const std::string& name) {
  if (name.empty()) {
    InternalError error(kUnit, 168);
    error.Format("Cannot know is package installed by empty name");
    throw error;
  }
  const std::string command = "LANG=C dpkg -s " + ShellQuote(name) + " 2>&1";
  std::string output;
  const int status = Common::CommandRunner::Current().Run(command, {}, &output);
  if (status == 0) return true;
  TraceLog::Info(
      "Assume that package %s is not installed due to error after executing %s:\n%sReturn "
      "value: %d",
      name.c_str(), command.c_str(), output.c_str(), status);
  return false;
}

void InstallMethodAPT::Install(Package* package, rpmProgress* progress, const bool*) {
  if (package == nullptr || package->IsRpmFile()) {
    Finish(progress);
    InternalError error(kUnit, 80);
    error.Format("Trying to install rpm package by APT install method");
    throw error;
  }
  const std::string name = NameOf(*package);
  // A refusal returns normally after the warning, so the caller gets no exception to tell it from
  // an installation.
  if (!AskAptConsent(nullptr)) {
    Finish(progress);
    TraceLog::Warning("Canceled by user installing required APT package %s", name.c_str());
    return;
  }
  const std::string command = "LANG=C apt-get --assume-yes install " + ShellQuote(name) + " 2>&1";
  TraceLog::Info("Running command \"%s\"", command.c_str());
  std::unique_ptr<Common::RunningCommand> running =
      Common::CommandRunner::Current().Start(command, {});
  if (running == nullptr) {
    Finish(progress);
    TraceLog::Error("Failed to run %s", command.c_str());
    RaiseInstallFailure(name);
  }
  std::string output;
  AptProgressScanner scanner(progress);
  // Reading comes before waiting, since a child that fills an unread pipe stops and would never
  // exit.
  ReadOutput(*running, command, scanner, output);
  if (running->Wait() != 0) {
    TraceLog::Error("Error after executing %s while installing %s using APT:\n%s", command.c_str(),
                    name.c_str(), output.c_str());
    RaiseInstallFailure(name);
  }
  // The scanner reaches 94 at most (99 - 5), so this step fills the bar.
  Finish(progress);
}
