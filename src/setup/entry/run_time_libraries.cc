/*
 * Puts the run's libraries on disk and loads them, falling back from the machine's own to a copy
 * for popt and newt. One process-wide decision says whether files are copies made for this run or
 * belong to the installed product. The popt, newt and OpenSSL functions take it as useInstalled
 * instead of reading it, so a caller must decide first and pass the same value throughout. The
 * flag also keeps installed files from being unlinked after loading.
 */
#include "setup/entry/run_time_libraries.h"

#include <unistd.h>

#include <cstdlib>

#include "core/linux/system_paths.h"
#include "run/detect/system_detect.h"
#include "run/loader/library_loader.h"
#include "run/log/trace_log.h"
#include "run/product/product_dirs.h"
#include "run/support/command_runner.h"
#include "run/util/resource_extract.h"
#include "run/util/temp_file_list.h"
#include "setup/install/openssl_names.h"

namespace {

// Both a negative decision and no decision yet leave installed false, so made tells them apart.
struct Decision {
  bool made = false;
  bool installed = false;
};

Decision& RunDecision() {
  static Decision decision;
  return decision;
}

// The file's own copy, made for this run, goes once it is loaded (the mapping stays).
void UnlinkUnlessInstalled(const std::string& path, bool useInstalled) {
  if (!useInstalled) unlink(path.c_str());
}

std::string DirectoryOf(const std::string& path) {
  // For example "/a/b.so" gives "/a", "/b.so" gives "/" rather than an empty text, and a bare
  // "b.so" gives ".".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file of the run, listed with the run's temporary files.
std::string RunFile(const std::string& name, bool useInstalled, const char* member = nullptr) {
  std::string path = GetInstallSO(name.c_str(), useInstalled, member);
  RunTempFiles().Add(path, useInstalled);
  return path;
}

void ExtractAndLoad(const char* name) {
  RunTempFiles().Add(ExtractResource(name, nullptr, true), false);
}

void LoadOpenSslLibrary(const char* soname, const std::string& path, bool useInstalled) {
  if (RecordLoadedLibrary(soname) != nullptr) {
    TraceLog::Info("%s is loaded already, %s is not loaded", soname, path.c_str());
  } else {
    ForceLoadLibrary(path);
  }
  // Outside the branch, so a copy that was not needed goes too. It must follow the load, which
  // opens the file by its path.
  UnlinkUnlessInstalled(path, useInstalled);
}

}  // namespace

bool DecideUseInstalledFiles() {
  Decision& decision = RunDecision();
  if (!decision.made) {
    // Either condition is enough, and the variable counts by being set at all, even to an empty
    // value.
    decision.installed =
        !HasResource("libgcc_s.so.1") || std::getenv("TOLVANE_UNINSTALLER") != nullptr;
    decision.made = true;
    TraceLog::Info("use_installed_files=%d", decision.installed ? 1 : 0);
  }
  return decision.installed;
}

bool UseInstalledFiles() { return RunDecision().installed; }

void LoadCompilerRunTime() {
  for (const char* name : {"libgcc_s.so.1", "libstdc++.so.6", "libssp.so.0"}) {
    ExtractAndLoad(name);
  }
  if (FindLibraryByLdd("libcrypt.so.1",
                       Common::GetSystemPath(Common::SystemPath::kBinDir) + "/passwd")
          .empty())
    ExtractAndLoad("libcrypt.so.1");
}

void LoadPopt(std::initializer_list<const char*> names, const std::string& path, bool useInstalled,
              bool disableNative) {
  if (disableNative || !TryLoadLibraryList(names)) ForceLoadLibrary(path);
  UnlinkUnlessInstalled(path, useInstalled);
}

void LoadNewt(std::initializer_list<const char*> names, const std::string& newtPath,
              const std::string& slangPath, bool useInstalled, bool disableNative) {
  // The archive's newt alone loads when the machine has a slang it can use.
  const bool loaded = !disableNative && (TryLoadLibraryList(names) || TryLoadLibrary(newtPath));
  // Slang comes first because newt depends on it. Newt may be tried a second time here, after its
  // attempt without the slang copy failed.
  if (!loaded) {
    ForceLoadLibrary(slangPath);
    ForceLoadLibrary(newtPath);
  }
  UnlinkUnlessInstalled(newtPath, useInstalled);
  UnlinkUnlessInstalled(slangPath, useInstalled);
}

void LoadCrypto(const std::string& path, bool useInstalled) {
  LoadOpenSslLibrary("libcrypto.so.3", path, useInstalled);
}

void LoadSsl(const std::string& path, bool useInstalled) {
  LoadOpenSslLibrary("libssl.so.3", path, useInstalled);
}

void LoadPoptLibrary(bool useInstalled, bool disableNative) {
  LoadPopt(kMachinePoptNames, RunFile("libpopt.so", useInstalled), useInstalled, disableNative);
}

void LoadNewtLibraries(bool useInstalled, bool disableNative) {
  // Extracted even when the machine's libraries are used; LoadNewt removes the copies.
  const std::string slang = GetInstallSO("libslang.so", useInstalled, nullptr);
  const std::string newt = GetInstallSO("libnewt.so", useInstalled, nullptr);
  LoadNewt(kMachineNewtNames, newt, slang, useInstalled, disableNative);
}

OpenSslFiles PrepareOpenSslFiles(int fipsMode, bool useInstalled) {
  OpenSslFiles files;
  files.crypto = RunFile("libcrypto.so.3", useInstalled);
  files.ssl = RunFile("libssl.so.3", useInstalled);
  files.directory = DirectoryOf(files.ssl);
  const std::string link = files.directory + "/" + OpenSslConfigName();
  // Listed before it is created, so the list already holds the link if a later step fails.
  RunTempFiles().Add(link, useInstalled);
  // Only 0 selects the non-FIPS files. An undecided -1 would take the FIPS branch, so the mode
  // must have been through DecideFipsMode.
  if (fipsMode == 0) {
    CreateSymlink(RunFile(OpenSslNoFipsConfigName(), useInstalled), link);
    return files;
  }
  CreateSymlink(RunFile(OpenSslFipsConfigName(), useInstalled), link);
  // The returned path is dropped: the call is made to put the file in place and list it.
  RunFile(FipsModuleConfigName(), useInstalled);
  const std::string member = OpenSslCommandMemberName();
  RunFile(OpenSslCommandName(), useInstalled, member.c_str());
  RunFile(FipsModuleName(), useInstalled);
  return files;
}
