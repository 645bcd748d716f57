// What runs as root on the machine itself (the product, the test package set or a test that
// ran outside the sandbox) leave there, as a tree that every sandbox lays over the host's
// root unless told otherwise (SandboxOptions::hostLayer): a temporary directory below
// /var/lib/Tolvane/Temp and a product database, an options file in /run/Tolvane (mode
// 0700), files below /usr/lib/Tolvane, /opt/tolvane and /etc/Tolvane, an old trace log, the
// test tools' records below /mvtest and files in /tmp. A test that passes over it reads only
// what its own run wrote, whatever the machine holds, and the machine is never touched.
//
//   auto run = test_support::RunInSandbox(state.path(), {"/bin/ls", "/run/Tolvane"});
//   EXPECT_EQ(run.out, "fileoptsH0st01\n");
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

struct PlantedFile {
  std::string path;  // absolute, as the host would hold it
  std::string text;
  mode_t mode = 0644;
};

// The files of HostLeftovers().
const std::vector<PlantedFile>& HostLeftoverFiles();

// The tree of HostLeftoverFiles(), made once per process.
const std::string& HostLeftovers();

// Makes the tree `dir` holding `files`. A directory on the way has the owner and mode the
// host's has (the topmost layer decides them for the sandbox), 0755 where the host has none;
// a path below a link of the host (/var/run) is planted where the link leads.
void PlantLayer(const std::string& dir, const std::vector<PlantedFile>& files);

}  // namespace test_support
