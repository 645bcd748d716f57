/*
 * Turns a directory into an ordered list of file entries and passes them one by one to the
 * installer's view. Resource entries carry a directory and a name, executables a source path as
 * well, plain entries no source.
 */
#include "setup/install/uninstaller_files.h"

#include "run/options/setup_options.h"
#include "run/util/resource_extract.h"
#include "setup/install/openssl_names.h"

std::vector<UninstallerFile> UninstallerFileList(const std::string& directory) {
  using Kind = UninstallerFile::Kind;
  std::vector<UninstallerFile> files;
  const auto resource = [&](const std::string& name) {
    files.push_back({Kind::kResource, directory, name, "", ""});
  };
  // Eight names here, four below, two executables and two plain entries make 16, the count the
  // header states.
  for (const char* name : {"rpmrc", "macros", "def_config", "libpopt.so", "libslang.so",
                           "libnewt.so", "libcrypto.so.3", "libssl.so.3"}) {
    resource(name);
  }
  for (const std::string& name : {FipsModuleName(), OpenSslNoFipsConfigName(),
                                  OpenSslFipsConfigName(), FipsModuleConfigName()}) {
    resource(name);
  }
  // The last field is the source path: the running program is stored under another name, because
  // "uninstall" belongs to a plain entry below.
  files.push_back({Kind::kExecutable, directory, "uninstall-bin", "", Program().programPath});
  // The copy the start-up step extracted; outside FIPS mode there is none to copy.
  const std::string openssl = OpenSslCommandName();
  files.push_back({Kind::kExecutable, directory, openssl, "", GetExtractDir() + "/" + openssl});
  files.push_back({Kind::kPlain, directory, "uninstall", "", ""});
  files.push_back({Kind::kPlain, directory, "uninstall.xml", "", ""});
  return files;
}

void BuildUninstallerFileList(InstallerView& installer) {
  for (const UninstallerFile& file : UninstallerFileList(installer.UninstallDir())) {
    installer.AddCustomFile(file);
  }
}
