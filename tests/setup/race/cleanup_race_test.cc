// The clean-up under attack: in the overlay sandbox a user races root's removal of the
// product's tree below HOME, exchanging an entry for a link to a directory of root's files
// as fast as it can. With the user's own HOME (sudo -E) the tree is left alone; with root's
// HOME and a directory of the user's inside the tree, the tree goes and nothing the link
// names does, round after round. The racing user exchanges without pause rather than on
// notification: every moment of the removal meets a swap.
#include <gtest/gtest.h>

#include <string>

#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace {

constexpr int kRounds = 300;

std::string Value(const std::string& out, const std::string& key) {
  const std::size_t at = out.find(key + " ");
  if (at == std::string::npos) return "<none>";
  const std::size_t start = at + key.size() + 1;
  return out.substr(start, out.find('\n', start) - start);
}

TEST(CleanupRace, NoRootFileOutsideTheProductTreeIsEverRemoved) {
  if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  const std::string asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  const std::string rounds = std::to_string(kRounds);
  const std::string script =
      std::string("set -e\n") +
      // The programs go into the sandbox's own tree: the clone may lie below a directory
      // the racing user cannot enter.
      "mkdir -p /opt/race && chmod 755 /opt/race\n"
      "cp " MV_CLEANUP_PROBE " /opt/race/probe && cp " MV_CLEANUP_ATTACKER
      " /opt/race/attacker\n"
      "chmod 755 /opt/race/probe /opt/race/attacker\n"
      // Root's files that the link names, under the names the product's tree has.
      "mkdir -p /victim/d0\n"
      "for i in $(seq 0 29); do echo root > /victim/f$i; done\n"
      "for i in $(seq 0 9); do echo root > /victim/d0/f$i; done\n"
      // The user's own HOME, as sudo -E leaves it, with the product's tree of root's in it.
      "mkdir -p /home/racer/.Tolvane/d0 && echo product > /home/racer/.Tolvane/f0\n"
      "chown 65534:65534 /home/racer\n" +
      asUser + "/opt/race/attacker /home/racer .Tolvane /victim /home/racer/stop > /tmp/a1 &\n" +
      "attacker=$!\n"
      "/opt/race/probe /home/racer " +
      rounds +
      " once > /tmp/own.out\n"
      "touch /home/racer/stop; wait $attacker\n"
      "echo \"own-swaps $(sed 's/swaps //' /tmp/a1)\"\n"
      "echo \"left-alone $(grep -c \"Leaving '/home/racer/.Tolvane' alone\" /tmp/own.out)\"\n"
      // Root's HOME, and inside the product's tree a directory of the user's.
      "mkdir -p /srv/home /srv/flags && chmod 755 /srv/home /srv/flags\n" +
      asUser +
      "/opt/race/attacker /srv/home/.Tolvane/shared a /victim /srv/flags/stop > /tmp/a2 &\n" +
      "attacker=$!\n"
      "/opt/race/probe /srv/home " +
      rounds +
      " each > /tmp/root.out\n"
      "touch /srv/flags/stop; wait $attacker\n"
      "echo \"root-swaps $(sed 's/swaps //' /tmp/a2)\"\n"
      "echo \"removals $(grep -c \"Removed '/srv/home/.Tolvane' with its contents\" "
      "/tmp/root.out)\"\n"
      // Once nobody swaps any more, the next clean-up removes whatever a round left.
      "/opt/race/probe /srv/home 1 once | grep -o 'status [0-9]*' | sed 's/^/last /'\n"
      "echo \"product-tree $(ls -A /srv/home | wc -l)\"\n"
      "echo \"victim $(find /victim -type f | wc -l)\"\n"
      "echo \"own-tree $(find /home/racer -name f0 | wc -l)\"\n";
  test_support::TempDir state;
  const test_support::SandboxResult run =
      test_support::RunInSandbox(state.path(), {"/bin/bash", "-c", script});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(Value(run.out, "victim"), "40") << "root's files the link named were removed";
  EXPECT_EQ(Value(run.out, "left-alone"), rounds) << run.out;
  EXPECT_EQ(Value(run.out, "own-tree"), "1") << "the tree below the user's HOME stays";
  // A round whose directories the user kept changing may leave some of the tree (the
  // removal stops looking again after a few tries); every round ran, and the next one
  // after the race removed what was left.
  EXPECT_EQ(Value(run.out, "removals"), rounds) << run.out;
  EXPECT_EQ(Value(run.out, "last"), "status 0") << run.out;
  EXPECT_EQ(Value(run.out, "product-tree"), "0") << run.out;
  // The races ran: the user swapped while root removed.
  EXPECT_GT(std::stoul(Value(run.out, "own-swaps")), 0u) << run.out;
  EXPECT_GT(std::stoul(Value(run.out, "root-swaps")), 0u) << run.out;
}

}  // namespace
