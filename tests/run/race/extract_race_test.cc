// Extraction under attack: in the overlay sandbox, a user racing root's extraction (its
// link turned between a root directory and its own, private directories swapped for its
// own as soon as they appear, its library put in their place) never gets a library of
// theirs loaded, and every library root loads is root's file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace {

constexpr int kRounds = 400;

int Count(const std::string& text, const std::string& line) {
  int count = 0;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) count += l == line ? 1 : 0;
  return count;
}

TEST(ExtractionRace, AnotherUserNeverGetsALibraryOfTheirsLoaded) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  const std::string asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  const std::string script =
      std::string("set -e\n") +
      // The programs go into the sandbox's own tree: the clone may lie below a directory
      // the racing user cannot enter.
      "mkdir -p /opt/race && chmod 755 /opt/race\n"
      "cp " MV_RACE_PROBE " /opt/race/probe && cp " MV_RACE_DAT
      " /opt/race/probe.dat\n"
      "cp " MV_RACE_ATTACKER " /opt/race/attacker && cp " MV_RACE_USER_LIBRARY
      " /opt/race/evil.so\n"
      "chmod 755 /opt/race/probe /opt/race/attacker && chmod 644 /opt/race/probe.dat "
      "/opt/race/evil.so\n"
      // The user's home, a root directory inside it, a directory of theirs and their link.
      "mkdir -p /home/racer && chown 65534:65534 /home/racer && chmod 755 /home/racer\n"
      "mkdir /home/racer/rooted && chmod 755 /home/racer/rooted\n" +
      asUser + "mkdir /home/racer/mine\n" + asUser + "ln -s /home/racer/rooted /home/racer/link\n" +
      asUser +
      "/opt/race/attacker /home/racer /opt/race/evil.so &\n"
      "attacker=$!\n"
      "set +e\n"
      "for home in /home/racer/rooted /home/racer/link; do\n"
      "  HOME=$home /opt/race/probe " +
      std::to_string(kRounds) +
      "; echo \"status $?\"\n"
      "done\n"
      "touch /home/racer/stop; wait $attacker\n";
  test_support::TempDir state;
  const test_support::SandboxResult run =
      test_support::RunInSandbox(state.path(), {"/bin/bash", "-c", script});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Count(run.out, "status 0"), 2) << run.out << run.err;
  EXPECT_EQ(run.out.find("loaded user"), std::string::npos) << run.out;
  EXPECT_EQ(Count(run.out, "loaded root uid=0"), 2 * kRounds) << run.out;
}

}  // namespace
