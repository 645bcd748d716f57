#include "support/host_leftovers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace test_support {
namespace fs = std::filesystem;

namespace {

// `path` with the host's links on the way resolved.
fs::path OnHost(const std::string& path) {
  const fs::path at(path);
  return fs::weakly_canonical(at.parent_path()) / at.filename();
}

// Makes `dir` below the layer, and the directories on its way, as the host has them.
void MakeDirs(const fs::path& layer, const fs::path& dir) {
  fs::path host = "/";
  for (const fs::path& part : dir.relative_path()) {
    host /= part;
    const fs::path at = layer / host.relative_path();
    if (fs::exists(fs::symlink_status(at))) continue;
    struct stat info {};
    const bool hostHas = stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    ASSERT_EQ(mkdir(at.c_str(), 0700), 0) << at;
    ASSERT_EQ(chmod(at.c_str(), hostHas ? info.st_mode & 07777 : 0755), 0) << at;
    if (hostHas) {
      ASSERT_EQ(lchown(at.c_str(), info.st_uid, info.st_gid), 0) << at;
    }
  }
}

}  // namespace

void PlantLayer(const std::string& dir, const std::vector<PlantedFile>& files) {
  fs::create_directories(dir);
  chmod(dir.c_str(), 0755);
  for (const PlantedFile& file : files) {
    const fs::path host = OnHost(file.path);
    MakeDirs(dir, host.parent_path());
    const std::string at = (fs::path(dir) / host.relative_path()).string();
    WriteFileText(at, file.text);
    chmod(at.c_str(), file.mode);
  }
}

const std::vector<PlantedFile>& HostLeftoverFiles() {
  static const std::vector<PlantedFile> files = {
      {"/var/lib/Tolvane/Temp/0D5E3C1A-7B2F-4C11-9E0A-5F3B2C1D4E6F/cert_bundle.pem",
       "a temporary file a killed run left\n", 0600},
      {"/var/lib/Tolvane/.rpmdb/rpmdb.sqlite", ""},
      {"/var/run/Tolvane/fileoptsH0st01", "--raw\n-p\naG9zdA==", 0600},
      {"/usr/lib/Tolvane/Leftover/Leftover.info", "Leftover-1.0-1\n"},
      {"/opt/tolvane/var/log/leftover.log", "a log of another run\n"},
      {"/etc/Tolvane/Leftover.config", "a registry file of another run\n"},
      {"/var/log/deepmirror-setup.log", "a trace log line of another run\n"},
      {"/mvtest/enlister/1/argv", "-f\n/var/run/Tolvane/fileoptsH0st01\n"},
      {"/mvtest/calls/systemctl", "a call of another run\n"},
      {"/tmp/abs", "a file another run left in /tmp\n"},
      {"/tmp/macro-ran-as-0", ""},
  };
  return files;
}

const std::string& HostLeftovers() {
  static const TempDir dir;
  static const std::string layer = [] {
    const std::string made = dir.File("layer");
    PlantLayer(made, HostLeftoverFiles());
    // A mode other than the one the registration gives the directory it makes: a test
    // that reads the host's directory instead of its own run's sees the difference.
    chmod((made + OnHost("/var/run/Tolvane/x").parent_path().string()).c_str(), 0700);
    return made;
  }();
  return layer;
}

}  // namespace test_support
