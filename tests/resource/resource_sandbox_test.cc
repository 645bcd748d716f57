// What writes outside a test directory runs in the overlay sandbox: temporary
// directories below /var/lib/Tolvane/Temp, the CA bundle and extractions, and the
// language given by /etc/i18n. The machine itself is never touched; the sandbox's
// upper layer shows what was written.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class Sandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::CanRunSandbox()) GTEST_SKIP() << "needs root for the overlay sandbox";
  }

  // Runs `script` with bash inside the sandbox (the probe is $PROBE), stderr with stdout.
  test_support::SandboxResult RunScript(const std::string& script) {
    return test_support::RunInSandbox(state_, {"/usr/bin/env", "-u", "LANG", "-u", "LC_ALL",
                                               std::string("PROBE=") + MV_RESOURCE_PROBE,
                                               "/bin/bash", "-c", "exec 2>&1; " + script});
  }
  std::string Run(const std::string& script) { return RunScript(script).out; }

  // Entries the run left in the sandbox's /var/lib/Tolvane/Temp (the host's may hold more).
  std::size_t LeftInTemp() {
    const fs::path temp = fs::path(test_support::SandboxUpper(state_)) / "var/lib/Tolvane/Temp";
    if (!fs::exists(temp)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(temp), {}));
  }

  test_support::TempDir dir_;
  const std::string state_ = dir_.path();
};

const std::string kTemp = "/var/lib/Tolvane/Temp/";

// The GUID of "/var/lib/Tolvane/Temp/<GUID>/", or "" when the path has another shape.
std::string GuidOf(const std::string& path) {
  if (path.rfind(kTemp, 0) != 0 || path.size() != kTemp.size() + 37 || path.back() != '/')
    return "";
  const std::string guid = path.substr(kTemp.size(), 36);
  for (std::size_t i = 0; i < guid.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = guid[i];
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return "";
  }
  return guid;
}

TEST_F(Sandbox, TemporaryDirectoriesArePrivateDistinctAndRemoved) {
  const std::string out = Run("$PROBE tempdirs");
  // "during <a> 700 | <b> 700 | <c> 700": two removed at the end, the third kept.
  std::istringstream lines(out);
  std::string word, a, b, c, modeA, modeB, modeC, bar;
  lines >> word >> a >> modeA >> bar >> b >> modeB >> bar >> c >> modeC;
  ASSERT_EQ(word, "during") << out;
  EXPECT_NE(GuidOf(a), "") << out;
  EXPECT_NE(GuidOf(b), "") << out;
  EXPECT_NE(GuidOf(c), "") << out;
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_NE(a, c);
  EXPECT_EQ(modeA + modeB + modeC, "700700700") << out;
  EXPECT_NE(out.find("after " + a + " missing | " + b + " missing | " + c + " 700\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(LeftInTemp(), 1u);  // only the one made without removal
}

TEST_F(Sandbox, CertificateBundleIsTheArchiveMemberByteForByteAndGoesAway) {
  const std::string out = Run("$PROBE bundle");
  const std::size_t name = out.find("cert_bundle.pem same\n");
  ASSERT_NE(name, std::string::npos) << out;
  const std::string dir = out.substr(0, name);
  EXPECT_NE(GuidOf(dir), "") << out;
  EXPECT_EQ(out.substr(name + 21), "after " + dir.substr(0, dir.size() - 1) + " missing\n");
  EXPECT_EQ(LeftInTemp(), 0u);
}

struct ExtractCase {
  const char* label;
  const char* member;
  const char* target;
  const char* expected;
};

class Extraction : public Sandbox, public ::testing::WithParamInterface<ExtractCase> {};

// What the run wrote is in the sandbox's upper layer: the host's /tmp and
// /var/lib/Tolvane/Temp may hold anything.
TEST_P(Extraction, StaysInsideItsDirectory) {
  const ExtractCase& c = GetParam();
  const test_support::SandboxResult run =
      RunScript(std::string("cd /tmp && $PROBE extract ") + c.member + " " + c.target);
  EXPECT_EQ(run.out, c.expected);
  for (const char* path : {"/var/lib/Tolvane/Temp/escape", "/var/lib/Tolvane/escape", "/tmp/abs"}) {
    EXPECT_FALSE(run.Exists(path)) << path;
  }
  EXPECT_EQ(LeftInTemp(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Resource, Extraction,
    ::testing::Values(
        ExtractCase{"Member", "eula.txt", "eula.txt", "extracted eula.txt root eula\n"},
        ExtractCase{"OtherTarget", "zh/eula.txt", "licence", "extracted licence zh eula\n"},
        ExtractCase{"MissingMember", "none.txt", "none.txt", "error 624E20\n"},
        ExtractCase{"ParentComponent", "eula.txt", "../escape", "error 624E20\n"},
        ExtractCase{"DeeperParent", "eula.txt", "a/../../../escape", "error 624E20\n"},
        ExtractCase{"Absolute", "eula.txt", "/tmp/abs", "error 624E20\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Sandbox, EtcI18nDecidesBeforeLang) {
  const std::string out =
      Run("printf \"LANG=zh_HK.UTF-8\\n\" > /etc/i18n && LANG=de_DE.UTF-8 $PROBE languages; "
          "printf \"LANG=x\" > /etc/i18n && LANG=de_DE.UTF-8 $PROBE languages");
  EXPECT_EQ(out, "zh_TW,zh\nde\n");
}

}  // namespace
