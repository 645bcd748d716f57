// The main road under hostile conditions: root run with an unprivileged user's HOME (sudo -E,
// su -m), runs killed part-way and run again, and what killed runs leave behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_sandbox.h"
#include "support/has_text.h"
#include "support/sandbox.h"

namespace {

using test_support::E2eMachine;
using test_support::kInstalledPackages;
using test_support::kTraceLog;
using test_support::SandboxResult;

constexpr const char* kInstall = "$P --auto --skip-registration --packages-bundle $C\n";
constexpr const char* kUninstall = "/usr/lib/Tolvane/KeepAndMend/uninstall/uninstall --auto\n";

using test_support::Has;

class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  }
  E2eMachine machine_;
};

// An unprivileged user whose rpm macros run a command whenever rpm expands them, and whose
// HOME a root run is then given.
constexpr const char* kUserHome = R"(useradd -m mvuser
cat > /home/mvuser/.rpmmacros <<'END'
%_netsharedpath %(touch /tmp/macro-ran-as-$(id -u))
%_install_langs %(touch /tmp/macro-ran-as-$(id -u))all
END
printf 'rpm alias --nodeps --nodeps --eval %%(touch /tmp/popt-ran)\n' > /home/mvuser/.popt
chown mvuser: /home/mvuser/.rpmmacros /home/mvuser/.popt
export HOME=/home/mvuser
)";

TEST_F(Hostile, RootsChildrenNeverReadTheCallersHome) {
  // The user's macros do run for an rpm started with that HOME: the fixture is live (what
  // the host's /tmp holds is removed first).
  const SandboxResult probe = machine_.Run(
      std::string(kUserHome) +
      "rm -f /tmp/macro-ran* /tmp/popt-ran\nrpm -q --dbpath /tmp/probe-db nothing >/dev/null\n"
      "ls /tmp | grep -c macro-ran\nrm -f /tmp/macro-ran*\n");
  ASSERT_EQ(probe.out, "1\n") << probe.err;

  const SandboxResult install = machine_.Run(std::string(kUserHome) + kInstall);
  ASSERT_EQ(install.status, 0) << install.out << install.err << install.File(kTraceLog);
  const SandboxResult uninstall = machine_.Run(std::string(kUserHome) + kUninstall);
  EXPECT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
  for (const char* path : {"/tmp/macro-ran-as-0", "/tmp/popt-ran"}) {
    EXPECT_FALSE(uninstall.Exists(path)) << path << ": root ran the user's configuration";
  }
  EXPECT_FALSE(Has(machine_.Run(kInstalledPackages).out, "KeepAndMendAgent"));
}

// A product database whose creation was cut short (a kill, a full /var/lib/Tolvane) leaves
// an empty rpmdb.sqlite that rpm can neither read nor write: the install puts it aside and
// starts anew instead of failing on every later run.
TEST_F(Hostile, AnInstallRepairsADatabaseWhoseCreationWasCutShort) {
  const SandboxResult run = machine_.Run(
      "mkdir -p /var/lib/Tolvane/.rpmdb && : > /var/lib/Tolvane/.rpmdb/rpmdb.sqlite\n" +
      std::string(kInstall) + kInstalledPackages);
  EXPECT_EQ(run.status, 0) << run.out << run.err << run.File(kTraceLog);
  EXPECT_TRUE(Has(run.out, "KeepAndMendAgent\n")) << run.out;
  const std::string log = run.File(kTraceLog);
  for (const char* line : {"RPM DB in /var/lib/Tolvane/.rpmdb cannot be used, rebuilding it.",
                           "RPM DB in /var/lib/Tolvane/.rpmdb held no data, moved it aside to "
                           "/var/lib/Tolvane/.rpmdb.broken.",
                           "RPM DB in /var/lib/Tolvane/.rpmdb made anew."}) {
    EXPECT_TRUE(Has(log, line)) << line;
  }
  EXPECT_TRUE(run.Exists("/var/lib/Tolvane/.rpmdb.broken/rpmdb.sqlite"));
  // rpm's failed rebuild left its directory beside the database: it went after the repair.
  EXPECT_TRUE(Has(log, "the rebuild of the RPM DB left.")) << log;
  for (const auto& entry : std::filesystem::directory_iterator(run.UpperPath("/var/lib/Tolvane"))) {
    EXPECT_EQ(entry.path().filename().string().find(".rpmdbrebuilddb."), std::string::npos)
        << entry.path();
  }
}

// A run killed while it holds its copies (the packages in /var/tmp/RPMS.*, the extracted
// libraries in /root/mvsetup-res.*) leaves them; the next run removes them at its start.
constexpr const char* kKilledRun = R"SH(setsid $P --auto --skip-registration --packages-bundle $C \
  >/dev/null 2>&1 &
run=$!
for i in $(seq 3000); do ls -d /var/tmp/RPMS.* >/dev/null 2>&1 && break; sleep 0.01; done
kill -9 -- -$run; wait $run
echo "left $(ls -d /var/tmp/RPMS.* /root/mvsetup-res.* 2>/dev/null | wc -l)"
)SH";

TEST_F(Hostile, TheNextRunRemovesWhatAKilledRunLeft) {
  const SandboxResult killed = machine_.Run(kKilledRun);
  ASSERT_NE(killed.out, "left 0\n") << "the run was not killed while it held its copies";
  const SandboxResult next = machine_.Run(
      std::string(kInstall) + "ls -d /var/tmp/RPMS.* /root/mvsetup-res.* 2>/dev/null\n");
  EXPECT_EQ(next.out.find("/var/tmp/RPMS."), std::string::npos) << next.out;
  EXPECT_EQ(next.out.find("/root/mvsetup-res."), std::string::npos) << next.out;
  EXPECT_TRUE(Has(next.File(kTraceLog), ", left by a run that ended early: "))
      << next.File(kTraceLog);
}

// An uninstallation killed after one of its "rpm -e" runs: the package is gone from the
// database but still in the record. The next run of the wrapper counts it as removed and
// finishes the job; the record loses each package as it goes.
TEST_F(Hostile, AnUninstallKilledAfterARemovalIsFinishedByTheNextRun) {
  ASSERT_EQ(machine_.Run(kInstall).status, 0);
  const SandboxResult byHand = machine_.Run(
      "rpm -e --nodeps --dbpath /var/lib/Tolvane/.rpmdb KeepAndMendAgent 2>/dev/null\n" +
      std::string(kUninstall));
  EXPECT_EQ(byHand.status, 0) << byHand.out << byHand.err << byHand.File(kTraceLog);
  EXPECT_TRUE(Has(byHand.File(kTraceLog),
                  "Package KeepAndMendAgent-26.11.43601-1 is not in the RPM "
                  "database any more, counted as removed."))
      << byHand.File(kTraceLog);
  EXPECT_EQ(machine_.Run(kInstalledPackages).out, "");
}

// The uninstallation is killed right after its second "rpm -e"; each one is noted with the
// package it removed.
constexpr const char* kKillingRpm = R"SH(cat > /mvtest/bin/rpm <<'END'
#!/bin/bash
/usr/bin/rpm "$@"; status=$?
if [ "$1" = -e ]; then
  for a in "$@"; do case "$a" in -*|/*) ;; *) echo "$a" >> /mvtest/removed;; esac; done
  if [ "$(wc -l < /mvtest/removed)" = 2 ]; then
    p=$PPID
    while [ "$p" -gt 1 ]; do
      case "$(readlink /proc/$p/exe)" in */uninstall-bin) kill -9 "$p"; break;; esac
      p=$(awk '{print $4}' /proc/$p/stat)
    done
  fi
fi
exit $status
END
chmod 755 /mvtest/bin/rpm
)SH";

TEST_F(Hostile, AnUninstallKilledBetweenRemovalsIsFinishedByTheNextRun) {
  ASSERT_EQ(machine_.Run(kInstall).status, 0);
  const SandboxResult killed = machine_.Run(std::string(kKillingRpm) + kUninstall);
  ASSERT_EQ(killed.status, 137) << killed.out << killed.err;
  const SandboxResult state = machine_.Run(
      "cat /mvtest/removed; echo ---; cat /usr/lib/Tolvane/KeepAndMend/uninstall/uninstall.xml");
  const std::string first = state.out.substr(0, state.out.find('\n'));
  const std::string record = state.out.substr(state.out.find("---\n"));
  // The first removal left the record; the second was killed before it could.
  const std::string name = first.substr(0, first.rfind('-', first.rfind('-') - 1));
  EXPECT_FALSE(Has(record, "name=\"" + name + "\"")) << first << record;
  EXPECT_TRUE(Has(record, "<package name=\"")) << record;
  const SandboxResult next = machine_.Run("rm /mvtest/bin/rpm\n" + std::string(kUninstall));
  EXPECT_EQ(next.status, 0) << record << next.out << next.err << next.File(kTraceLog);
  EXPECT_EQ(machine_.Run(kInstalledPackages).out, "");
}

}  // namespace
