// Inside the dkms steps: the fixed places and commands they share, the build child with its
// progress window, and the error box of a failed step.
#pragma once

#include <string>

namespace Common {
struct ErrorSite;
}

namespace Dkms {

// "/var/lib/dkms/<name>/<version>/" (the tree of the table of system paths).
std::string ModuleTree(const char* name, const char* version);
// "LANG=C /usr/sbin/dkms " followed by `action`, " -m <name> -v <version>", each quoted.
std::string Command(const char* action, const char* name, const char* version);

// Shows `text` as the error 0x2E40002 raised at `site` (logged with its chain, then an
// error box); nothing is thrown.
void RaiseAndShow(const std::string& text, const Common::ErrorSite& site);
// A catalogue text in UTF-8 with "{0}" (and "{1}") filled.
std::string Text(const char16_t* message, const std::string& a = "", const std::string& b = "");

// The build progress table: the marker of each stage's start in dkms's output and the
// milliseconds at which the stage ends in the reference build of kReferenceBuild.
struct BuildStage {
  const char* marker;
  int end;
};
inline constexpr BuildStage kBuildStages[] = {
    {"make mrproper", 4046},         {"make oldconfig", 26035},        {"make dep", 128488},
    {"cleaning build area", 143665}, {"cleaning kernel tree", 149777}, {"Build Completed", 0},
};
inline constexpr int kReferenceBuild = 150000;

// The bar's percentage after `elapsed` milliseconds at `rate` (unbounded above).
int BuildPercentage(int rate, int elapsed);

}  // namespace Dkms

// Runs "dkms build" for the module under a percent window; true when the build succeeded.
bool compileModule(const char* name, const char* version);
