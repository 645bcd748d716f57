// The records the program makes from its options for the libraries below it.
#include "setup/records/option_records.h"

#include <gtest/gtest.h>

#include "support/captured_log.h"

namespace {

// One options object runs through the whole test, so each stage builds on the last: no host gives
// no record, a host alone gives port 80 with empty credentials, and the explicit port and
// credentials then replace those defaults.
TEST(UserProxySettings, NeedsAHostAndDefaultsToPort80) {
  SetupOptions options;
  EXPECT_FALSE(GetUserProxySettings(options).has_value());

  options.httpProxyHost = "proxy.example";
  const std::optional<HttpProxySettings> alone = GetUserProxySettings(options);
  // This has to be an ASSERT: the checks below dereference the optional, which is undefined when
  // it holds nothing.
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(alone->host, "proxy.example");
  EXPECT_EQ(alone->port, 80);
  EXPECT_EQ(alone->login, "");
  EXPECT_EQ(alone->password, "");

  // The capture is in place before the call that first sees a password, so the search at the end
  // covers what that call logs.
  test_support::CapturedLog log;
  options.httpProxyPort = 3128;
  options.httpProxyLogin = "alice";
  options.httpProxyPassword = "Secret-Sentinel-7";
  const std::optional<HttpProxySettings> full = GetUserProxySettings(options);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->port, 3128);
  EXPECT_EQ(full->login, "alice");
  EXPECT_EQ(full->password, "Secret-Sentinel-7");
  EXPECT_EQ(log.Text().find("Secret-Sentinel-7"), std::string::npos);
}

TEST(RegistrationOptionsOf, CopiesWhatTheStrategiesReadAsItStands) {
  SetupOptions options;
  const Registration::RegistrationOptions none = RegistrationOptionsOf(options);
  // The chain tests presence, not content: a single field that came through as set makes the whole
  // expression true.
  EXPECT_FALSE(none.zorat || none.login || none.password || none.token || none.tenant ||
               none.enrollmentToken || none.tmsAddress || none.tmsLogin || none.tmsPassword ||
               none.regTransport || none.regTransportPinnedPublicKey);
  // Kept out of the chain above because its unset state is true; the 0 given below must turn it to
  // false, so a copy that ignored the option would fail.
  EXPECT_TRUE(none.oauth2Allowed);

  options.zorat = "https://cloud.example";
  options.login = "ann";
  options.password = "";  // given empty: present
  options.token = "tok";
  options.tenant = "t-1";
  options.enrollmentToken = "enr";
  options.oauth2Allowed = 0;
  options.tmsAddress = "https://dms.example";
  options.tmsLogin = "dms";
  options.tmsPassword = "dms-pw";
  options.regTransport = "https-ca-bundle";
  options.regTransportPinnedPublicKey = "sha256//AbC=";
  const Registration::RegistrationOptions all = RegistrationOptionsOf(options);
  EXPECT_EQ(all.zorat, "https://cloud.example");
  EXPECT_EQ(all.login, "ann");
  // An option given as empty text must stay distinct from one not given, which the first half of
  // the test expects to read as false.
  EXPECT_EQ(all.password, "");
  EXPECT_EQ(all.token, "tok");
  EXPECT_EQ(all.tenant, "t-1");
  EXPECT_EQ(all.enrollmentToken, "enr");
  EXPECT_FALSE(all.oauth2Allowed);
  EXPECT_EQ(all.tmsAddress, "https://dms.example");
  EXPECT_EQ(all.tmsLogin, "dms");
  EXPECT_EQ(all.tmsPassword, "dms-pw");
  EXPECT_EQ(all.regTransport, "https-ca-bundle");
  EXPECT_EQ(all.regTransportPinnedPublicKey, "sha256//AbC=");
}

// `set` is a plain function pointer, so a row's lambda can't capture anything; what it changes
// must come through its argument.
struct KernelModuleCase {
  const char* name;
  void (*set)(SetupOptions& options);
  KernelModuleOptions expected;
};

class KernelModuleOptionsOfTheRun : public ::testing::TestWithParam<KernelModuleCase> {};

// Every case starts from fresh options and compares all five fields, so a flag that also leaks
// into a neighbour fails. With disableFsGuard = 1, for instance, only fsguard.disable may be true,
// while fsguard.force and both weak flags stay false.
TEST_P(KernelModuleOptionsOfTheRun, TakeEachFlagOnItsOwn) {
  SetupOptions options;
  GetParam().set(options);
  const KernelModuleOptions record = KernelModuleOptionsOf(options);
  const KernelModuleOptions& expected = GetParam().expected;
  EXPECT_EQ(record.forceWeakBlkshot, expected.forceWeakBlkshot);
  EXPECT_EQ(record.forceWeakFsGuard, expected.forceWeakFsGuard);
  EXPECT_EQ(record.fsguard.disable, expected.fsguard.disable);
  EXPECT_EQ(record.fsguard.force, expected.fsguard.force);
  EXPECT_EQ(record.fsguard.allowExperimental, expected.fsguard.allowExperimental);
}

// The expected records are filled by position: the two weak flags, then fsguard as disable, force,
// allowExperimental. ForceFsGuard is thus {false, false, {false, true, false}}, and reordering
// those members would silently change what the rows mean. The None row pins the defaults. The last
// lambda turns `name` into the test's suffix, so names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Flags, KernelModuleOptionsOfTheRun,
    ::testing::Values(KernelModuleCase{"None", [](SetupOptions&) {}, {}},
                      KernelModuleCase{"ForceWeakBlkshot",
                                       [](SetupOptions& o) { o.forceWeakBlkshot = 1; },
                                       {true, false, {}}},
                      KernelModuleCase{"ForceWeakFsGuard",
                                       [](SetupOptions& o) { o.forceWeakFsGuard = 1; },
                                       {false, true, {}}},
                      KernelModuleCase{"DisableFsGuard",
                                       [](SetupOptions& o) { o.disableFsGuard = 1; },
                                       {false, false, {true, false, false}}},
                      KernelModuleCase{"ForceFsGuard",
                                       [](SetupOptions& o) { o.forceFsGuard = 1; },
                                       {false, false, {false, true, false}}},
                      KernelModuleCase{"AllowExperimentalFsGuard",
                                       [](SetupOptions& o) { o.allowExperimentalFsGuard = 1; },
                                       {false, false, {false, false, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
