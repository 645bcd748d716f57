// A program for the screen tests of the component dialog, run as root inside the overlay
// sandbox in a terminal: it makes the installer object over a bundle of the test packages,
// opens the text screen and runs the dialog through the screen's operator. Once the screen
// is closed it writes to RESULT the dialog's return code, the packages the main transaction
// installs and those it removes (or "error <text>" when the run failed):
//
//   component_dialog_probe BUNDLE RESULT [INSTALL_XML]
//   # RESULT: "result 0\ninstall KeepAndMendAgent MySQLPlugin\nremove\n"
//
// INSTALL_XML names a file whose text stands for install.xml. The trace log goes to
// /var/log/mvtest-engine.log.
#include <clocale>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "core/text/narrow_copy.h"
#include "engine/features/component_selection.h"
#include "engine/features/install_xml_testing.h"
#include "engine/installer/installer.h"
#include "run/errors/installer_error.h"
#include "run/loader/library_loader.h"
#include "run/log/trace_log.h"
#include "run/options/setup_options.h"
#include "setup/screen/screen_operator.h"
#include "setup/screen/text_screen.h"

namespace {

std::string Names(const PackageList& list) {
  std::string names;
  for (const Package* package : list.packages) {
    names += " " + NarrowString(package->GetName().ToCommon().c_str());
  }
  return names;
}

std::optional<std::string> InstallXmlText(int argc, char** argv) {
  if (argc < 4) return std::nullopt;
  std::ifstream in(argv[3], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int RunDialog(const char* result, const std::optional<std::string>& installXml) {
  std::optional<ScopedInstallXml> replaced;
  if (installXml) replaced.emplace(*installXml);
  Installer& installer = Installer::Instance(false);
  Setup::ScreenOperator screen;
  Setup::UseOperator(&screen);
  OpenTextScreen();
  const int status = ComponentSelection(installer).Run();
  CloseTextScreen();
  std::ofstream out(result);
  out << "result " << status << "\ninstall" << Names(installer.MainTransaction().InstallList())
      << "\nremove" << Names(installer.MainTransaction().RemovalList()) << "\n";
  return out ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  if (argc < 3) return 64;
  TraceLog::SetFile(std::fopen("/var/log/mvtest-engine.log", "a"));
  // The machine's newt, as the setup program loads it.
  if (!TryLoadLibraryList(kMachineNewtNames)) return 3;
  Options().packagesBundle = argv[1];
  try {
    return RunDialog(argv[2], InstallXmlText(argc, argv));
  } catch (const Error& e) {
    CloseTextScreen();
    std::ofstream(argv[2]) << "error " << (e.Descr() != nullptr ? e.Descr() : "") << "\n";
    return 4;
  }
}
