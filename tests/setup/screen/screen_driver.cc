// A program for the text-screen tests: opens the screen and plays one scenario of the
// text interface, marking each step in the top-right corner ("STEP n") and waiting for a
// key between steps, so that a test under tmux can look at every state. Answers of
// questions are drawn as "ANSWER first" or "ANSWER second" before it waits for a last key.
// It loads the machine's newt the way the setup program does, and asks through the
// screen's operator.
//
//   ui_screen_driver percent        # 30, 20, then 150 percent
//   ui_screen_driver upgrade        # the upgrade tool's progress: 3 of 4, then no total
//
// An error ends a scenario as it ends the program: its text shown, exit status 1.
#include <newt.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/linux/system_paths_override.h"
#include "run/detect/system_detect_override.h"
#include "run/display/local_text.h"
#include "run/display/notices.h"
#include "run/display/placeholder_text.h"
#include "run/errors/installer_error.h"
#include "run/loader/library_loader.h"
#include "setup/entry/system_warnings.h"
#include "setup/screen/rpm_progress.h"
#include "setup/screen/screen_operator.h"
#include "setup/screen/text_output.h"
#include "setup/screen/text_screen.h"
#include "setup/upgrade/upgrade_runs.h"

namespace {

// Not one of the functions the program binds: found in the loaded newt by name.
void WaitForKey() { reinterpret_cast<void (*)()>(ResolveLazySymbol("newtWaitForKey"))(); }

void Mark(const std::string& text) {
  newtDrawRootText(-20, 0, (text + "     ").c_str());
  newtRefresh();
}

void Step(int n) {
  Mark("STEP " + std::to_string(n));
  WaitForKey();
}

void ShowAnswer(bool second) {
  Mark(second ? "ANSWER second" : "ANSWER first");
  WaitForKey();
}

int StatusWindow() {
  OpenStatusWindow(50, 5, "Status", "%s", "Working on it");
  // Reached without any key: the window waits for nothing.
  Step(1);
  CloseStatusWindow();
  return 0;
}

int Percent() {
  PercentWindow* window = OpenPercentWindow("Percent", "Copying the files");
  PercentWindow::Set(window, 30);
  Step(1);
  PercentWindow::Set(window, 20);
  Step(2);
  PercentWindow::Set(window, 150);
  Step(3);
  ClosePercentWindow(window);
  return 0;
}

// The upgrade tool's progress reports move its window: 3 of 4, then a report without a
// total, which moves nothing.
int UpgradeProgress() {
  const std::unique_ptr<Setup::PercentProgress> window =
      Setup::CurrentOperator().OpenPercent("Upgrading", "Upgrading services...");
  UpgradeToolIpcControl control(window.get());
  control.OnActionProgress({"Migrate", "qovra"}, {3, 4});
  Step(1);
  control.OnActionProgress({"Migrate", "qovra"}, {5, 0});
  Step(2);
  return 0;
}

int Question() {
  ShowAnswer(
      AskQuestion("Question", "Go on with the second?", nullptr, nullptr, "First", "Second", true));
  return 0;
}

int TextBox() {
  std::string text;
  for (int i = 1; i <= 10; ++i) text += "line " + std::to_string(i) + (i < 10 ? "\n" : "");
  ShowMessageBox(text.c_str(), "Done");
  return 0;
}

int Progress() {
  std::unique_ptr<rpmProgress> progress = CreateRpmProgressWindow("Installing", 1000);
  progress->StartItem(100, "pkg-a", "first package");
  progress->StartItem(300, "pkg-b", "second package");
  Step(1);
  progress->StartItem(600, "pkg-c", "third package");
  Step(2);
  progress->Update(50, 100);
  Step(3);
  return 0;
}

// Only system packages, which report no size: a transaction total of 0.
int ProgressWithoutSizes() {
  std::unique_ptr<rpmProgress> progress = CreateRpmProgressWindow("Installing", 0);
  progress->StartItem(0, "system-a", "from the distribution");
  progress->Update(0, 0);
  progress->Update(50, 100);
  Step(1);
  return 0;
}

// The system warning of a machine whose 40 listed disks are all missing from /dev: a text
// taller than the screen.
int Warnings() {
  char dir[] = "/tmp/mv-warnings-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 4;
  const std::string base = dir;
  std::string partitions = "major minor  #blocks  name\n\n";
  for (int i = 0; i < 40; ++i)
    partitions += " 8 " + std::to_string(16 * i) + " 9 sd" +
                  std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i) + "\n";
  if (std::FILE* file = std::fopen((base + "/partitions").c_str(), "w")) {
    std::fputs(partitions.c_str(), file);
    std::fclose(file);
  }
  Common::OverrideSystemPath(Common::SystemPath::kProcPartitions, base + "/partitions");
  Common::OverrideSystemPath(Common::SystemPath::kDev, base + "/dev");
  Common::OverrideSystemPath(Common::SystemPath::kProcSwaps, base + "/swaps");
  Common::OverrideSystemPath(Common::SystemPath::kUnameRelease, base + "/release");
  SetDefConfigFlagsForTesting(0);  // no distribution table without the archive
  ShowSystemWarnings();
  std::remove((base + "/partitions").c_str());
  rmdir(dir);
  Mark("DONE");
  WaitForKey();
  return 0;
}

const char* Catalogue(MessageId id) { return LocalText(GetMessageStringW(id), kNoFitting); }

// The package tool's consent asked while the package progress window is up.
int QuestionOverProgress() {
  Setup::Operator& op = Setup::CurrentOperator();
  std::unique_ptr<rpmProgress> progress = op.PackageProgress("Installing", 1000);
  progress->StartItem(400, "pkg-a", "first package");
  progress->Update(50, 100);
  Step(1);
  Setup::Question question;
  question.title = Catalogue(MSG_UI_MESSAGE);
  question.text = Catalogue(MSG_APT_PACKAGES_MISSING);
  question.note = Catalogue(MSG_APT_CONTINUE_MANY);
  question.buttons = {Catalogue(MSG_CONTINUE), Catalogue(MSG_SKIP)};
  const bool skip = op.Ask(question).button == 1;
  progress->Update(75, 100);
  Mark(skip ? "ANSWER second" : "ANSWER first");
  WaitForKey();
  return 0;
}

// The error of a machine without the running kernel's build tree, as the kernel-module
// checks tell it.
int KernelSourcesError() {
  const std::string text =
      FormatTextArgs2(Catalogue(MSG_KERNEL_SOURCES_MISSING), "/lib/modules/7.3.0-fc-v793/build",
                      "https://kb.tolvane.example/kernel/sources");
  Setup::CurrentOperator().Tell(Setup::ErrorNotice(text, Catalogue(MSG_UI_OK)));
  Mark("DONE");
  WaitForKey();
  return 0;
}

// The component list of the test package set: the agent and four plugins below it.
int ComponentList() {
  Setup::CheckListChoice choice;
  choice.title = "Component Selection";
  choice.text = Catalogue(MSG_COMPONENT_SELECTION_TEXT);
  choice.width = 45;
  choice.rows.push_back({"KeepAndMendAgent (test package set)", 0, true,
                         "KeepAndMendAgent 26.11.43601-1: a stand-in package of the test package "
                         "set."});
  for (const char* plugin : {"PcsPlugin", "ProxmoxPlugin", "MySQLPlugin", "OraclePlugin"}) {
    choice.rows.push_back({std::string(plugin) + " (test package set)", 1, false,
                           std::string(plugin) + " 26.11.43601-1: a stand-in plugin."});
  }
  choice.descriptionButton = Catalogue(MSG_UI_OK);
  choice.nothingChecked = Setup::MessageNotice("Select a component.", Catalogue(MSG_UI_OK));
  const bool chosen = Setup::CurrentOperator().ChooseFromList(choice).has_value();
  Mark(chosen ? "ANSWER first" : "ANSWER second");
  WaitForKey();
  return 0;
}

// A message of 40 lines: more than the screen shows.
int TallText() {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "row " + std::to_string(i) + (i < 40 ? "\n" : "");
  ShowMessageBox(text.c_str(), "Done");
  return 0;
}

// A dialog after the terminal may have been made smaller.
int DialogAfterAStep() {
  Step(1);
  ShowMessageBox("After the first step.", "Done");
  return 0;
}

struct Scenario {
  const char* name;
  int (*run)();
};

constexpr Scenario kScenarios[] = {
    {"status", &StatusWindow},
    {"percent", &Percent},
    {"upgrade", &UpgradeProgress},
    {"question", &Question},
    {"textbox", &TextBox},
    {"progress", &Progress},
    {"sizeless", &ProgressWithoutSizes},
    {"warnings", &Warnings},
    {"consent", &QuestionOverProgress},
    {"kernelsources", &KernelSourcesError},
    {"components", &ComponentList},
    {"tall", &TallText},
    {"afterstep", &DialogAfterAStep},
};

// As the program does: the error's text, on the screen while it is open, else on standard
// error, and exit status 1.
int RunShowingErrors(int (*run)()) {
  try {
    OpenTextScreen();
    const int status = run();
    CloseTextScreen();
    return status;
  } catch (const Error& error) {
    ShowFatalMessage("%s", error.Descr() != nullptr ? error.Descr() : "");
  }
  CloseTextScreen();
  return 1;
}

}  // namespace

// The screen library loses a few bytes for each line a text box scrolls; the leak checker
// of sanitizer builds is told so, so that it judges our code only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libnewt.so\n"; }

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  if (argc != 2) return 2;
  // The machine's newt, as the setup program loads it.
  if (!TryLoadLibraryList(kMachineNewtNames)) return 3;
  for (const Scenario& scenario : kScenarios) {
    if (std::strcmp(argv[1], scenario.name) != 0) continue;
    Setup::ScreenOperator screen;
    Setup::UseOperator(&screen);
    return RunShowingErrors(scenario.run);
  }
  return 2;
}
