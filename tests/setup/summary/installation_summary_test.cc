// The installation summary: the congratulation or the problem list built from the status
// word, the kernel modules' report and the flags, the warnings that need a running agent,
// and what an unattended run prints and stores about the Secure Boot key.
#include "setup/summary/installation_summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kmod/commands/secure_boot_status.h"
#include "kmod/installer/kernel_module_installer.h"
#include "setup/summary/run_state.h"
#include "support/run_reset.h"

namespace {

constexpr const char* kCongratulations =
    "Congratulations!\nHarbor Protection Agent has been successfully installed in the system.\n";
constexpr const char* kProblems =
    "Installation of the Harbor Protection Agent packages has finished.\nThe following problems "
    "occurred:\n";
constexpr const char* kHowto =
    "See '/usr/lib/Tolvane/KeepAndMend/HOWTO.INSTALL' for further "
    "instructions.";
constexpr const char* kFirewall =
    "\nWarning: A firewall has been detected in the system.\nPlease configure the firewall to "
    "allow connections\nto Harbor Protection Agent.\n";

class Summary : public ::testing::Test {
 protected:
  test_support::FreshRun run_;
};

struct TextCase {
  const char* name;
  std::uint32_t status;
  const char* modules;
  bool firewall;
  std::string expected;
};

class SummaryText : public Summary, public ::testing::WithParamInterface<TextCase> {};

TEST_P(SummaryText, IsBuiltFromTheWordTheReportAndTheFlags) {
  InstallStatus = GetParam().status;
  RunSummaryFlags().firewallDetected = GetParam().firewall;
  EXPECT_EQ(BuildSummaryText(GetParam().modules), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryText,
    ::testing::Values(
        TextCase{"AllWell", 0xFFFFFFFF, "", false, kCongratulations},
        TextCase{"AllWellWithAFirewall", 0xFFFFFFFF, "", true,
                 std::string(kCongratulations) + kFirewall},
        // A step the summary names no line for still makes it the problem text.
        TextCase{"DepotServerStartFailed", ~0x10u, "", false, std::string(kProblems) + kHowto},
        TextCase{"ModuleProblemsOnly", 0xFFFFFFFF, "- the module did not load.\n", false,
                 std::string(kProblems) + "- the module did not load.\n" + kHowto},
        // Services in the summary's order; the agent not running hides the firewall.
        TextCase{"ServicesInOrder", ~(0x2u | 0x1u | 0x4000u), "", true,
                 std::string(kProblems) + "- failed to start service 'tolvane_agent'.\n" +
                     "- failed to start service 'ostrel'.\n" +
                     "- failed to start service 'rescue-updater'.\n" + kHowto},
        // The registration and busy-module lines have no line feed of their own.
        TextCase{"RegistrationAndBusyModule", ~(0x800u | 0x40000u), "", false,
                 std::string(kProblems) +
                     "Failed to register the installed agent on the management server. "
                     "Register the agent manually later." +
                     "Tvblk kernel module was busy during update, please, reboot computer in "
                     "suitable time." +
                     kHowto}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Summary, JavaMissingIsWarnedAboutAfterTheText) {
  RunSummaryFlags().java8Missing = true;
  EXPECT_EQ(BuildSummaryText(""),
            std::string(kCongratulations) +
                "\nWarning: Java 8 is not installed. Install it manually, and then add path to "
                "the executable file in the PATH environment variable.");
}

struct SecureBootCase {
  const char* name;
  SecureBootStatus status;
  const char* printedTail;  // after the congratulation and its line feed
  SecureBootStatus stored;
};

class UnattendedSummary : public Summary, public ::testing::WithParamInterface<SecureBootCase> {};

TEST_P(UnattendedSummary, PrintsTheKeyNoteAndNeverReboots) {
  SetSecureBootStatus(GetParam().status);
  testing::internal::CaptureStdout();
  ShowInstallationSummary();
  const std::string out = testing::internal::GetCapturedStdout();
  // The password is a named string of the program's archive, which a test binary may lack.
  std::string tail = GetParam().printedTail;
  const std::size_t at = tail.find("%PASSWORD%");
  if (at != std::string::npos) tail.replace(at, 10, SecureBootEnrolmentPassword());
  EXPECT_EQ(out, std::string(kCongratulations) + tail + "\n");
  EXPECT_EQ(GetSecureBootStatus(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedSummary,
    ::testing::Values(
        SecureBootCase{"Off", SecureBootStatus::SecureBootOff, "", SecureBootStatus::SecureBootOff},
        SecureBootCase{"RootPassword", SecureBootStatus::ImportedWithRootPassword,
                       "\nWarning: The secure boot mode has been detected on the system.\nTo "
                       "complete the installation, restart the machine and follow the "
                       "instructions for enrolling the MOK (Machine Owner Key).\n(You will be "
                       "asked to enter the root password.)\n",
                       SecureBootStatus::RebootDeclined},
        // The operator types the password at the next boot: it is printed.
        SecureBootCase{"EnrolmentPassword", SecureBootStatus::ImportedWithBuiltinPassword,
                       "\nWarning: The secure boot mode has been detected on the system.\nTo "
                       "complete the installation, restart the machine and follow the "
                       "instructions for enrolling the MOK (Machine Owner Key).\n(You will be "
                       "asked to enter a password. The password is: '%PASSWORD%'.)\n",
                       SecureBootStatus::RebootDeclined}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
