// The headers package of the running kernel through the package tools, on fixture
// distributions with a recording command runner.
#include "kmod/headers/kernel_headers.h"

#include <gtest/gtest.h>

#include "engine/method/yum_testing.h"
#include "kmod/kmod_test_util.h"
#include "setup_base/detect/system_detect.h"
#include "support/recording_runner.h"

namespace {

using KmodTest::Has;
using test_support::RecordingRunner;

class KernelHeaders : public KmodTest::Machine {
 protected:
  bool Install(std::string& shown) {
    testing::internal::CaptureStdout();
    const bool installed = install_kernel_headers();
    shown = testing::internal::GetCapturedStdout();
    return installed;
  }
};

constexpr char kRpmQuery[] = "LANG=C rpm -q 'kernel-devel-4.18.0-305.el8.x86_64' >/dev/null 2>&1";
constexpr char kYumFailure[] =
    "Failed to install the required package 'kernel-devel-4.18.0-305.el8.x86_64' by using YUM. "
    "Please install it manually.";

TEST_F(KernelHeaders, AFailedYumInstallIsShownOnlyWhenTheOperatorAgreedToYum) {
  constexpr char kWindow[] =
      "Installing the required package 'kernel-devel-4.18.0-305.el8.x86_64'...Done\n";
  struct Case {
    const char* name;
    int consent;
    std::string shown;
  } const cases[] = {{"declined", 0, kWindow},
                     {"agreed", 1, kWindow + std::string(kYumFailure) + "\n"}};
  for (const Case& c : cases) {
    Release("4.18.0-305.el8.x86_64");
    Detected("rhel8", LV_USE_YUM_INSTALL);
    // Unattended, the yum method's own question agrees; a refusal is the operator's "Skip".
    ForgetYumConsentForTesting();
    if (c.consent == 0) RefuseYumConsentForTesting();
    RecordingRunner runner;
    runner.Answer(kRpmQuery, 1);
    runner.SetDefault(1, "No match\n");
    test_support::CapturedLog log;
    std::string shown;
    EXPECT_FALSE(Install(shown)) << c.name;
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_TRUE(Has(log.Text(), ":Failed to install the kernel-devel-4.18.0-305.el8.x86_64\n"))
        << c.name;
    EXPECT_EQ(Has(log.Text(), ":Error:\n"), c.consent == 1) << c.name;
    EXPECT_EQ(Has(log.Text(), kYumFailure), c.consent == 1) << c.name;
  }
}

TEST_F(KernelHeaders, PresentPackagesAndOtherDistributionsNeedNothing) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    const char* query;
  } const cases[] = {
      {"rpm", LV_USE_YUM_INSTALL, kRpmQuery},
      {"deb", LV_USE_APT_INSTALL, "dpkg -s 'linux-headers-4.18.0-305.el8.x86_64' 2>&1"},
      {"neither", 0, nullptr},
  };
  for (const Case& c : cases) {
    Release("4.18.0-305.el8.x86_64");
    Detected("x", c.flags, "4.18.0-305.el8.x86_64");
    RecordingRunner runner;
    runner.SetDefault(1);
    if (c.query != nullptr) runner.Answer(c.query, 0);
    std::string shown;
    EXPECT_TRUE(Install(shown)) << c.name;
    EXPECT_TRUE(Has(shown, "...Done\n")) << c.name << ": the window is closed";
    if (c.query != nullptr) {
      EXPECT_EQ(runner.Lines().back(), c.query) << c.name;
    }
  }
}

}  // namespace
