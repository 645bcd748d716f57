// The managed-machine service's utilities: the port setting (absent, valid, out of range,
// cut to 32 bits) with the line that reports a bad value, the host name, and the one-shot
// credential of the default client-authentication provider.
#include "registration/qovra/qovra_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "config/registry/reg_helpers.h"
#include "config/settings/settings.h"
#include "files/posix/file_name.h"
#include "registration/qovra/client_auth.h"
#include "registration/qovra/qovra_helpers_impl.h"
#include "support/scoped_settings.h"

namespace {

// The key that holds QOVRAHttpPort; the tests write it directly and read it back through
// GetHttpServerPortNumber.
const Common::String kKey = u"Software\\Tolvane\\KeepAndMend\\Settings";

// One setting text with the port it must give and the exact complaint it must cause.
struct PortCase {
  const char* label;
  const char16_t* text;
  std::uint32_t port;
  const char* complaint;  // "" when none
};

class PortSetting : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortSetting, GivesThePortOrTheDefault) {
  const PortCase& c = GetParam();
  // Starts empty and must stay empty for a good value, so an empty complaint tells the caller
  // there is nothing to report.
  std::string complaint;
  EXPECT_EQ(QovraHelpers::PortFromSettingText(c.text, complaint), c.port);
  EXPECT_EQ(complaint, c.complaint);
}

// The text is turned into an unsigned 32-bit number first and then checked against 1 to 65535. The
// complaint quotes that number, not the text: "abc" is reported as 0 and "-1" as 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Texts, PortSetting,
    ::testing::Values(
        PortCase{"Valid", u"8080", 8080, ""}, PortCase{"Lowest", u"1", 1, ""},
        PortCase{"Highest", u"65535", 65535, ""},
        PortCase{"Zero", u"0", 43234, "Invalid http port read 0. Using default value: 43234"},
        PortCase{"TooHigh", u"65536", 43234,
                 "Invalid http port read 65536. Using default value: 43234"},
        PortCase{"NoDigits", u"abc", 43234, "Invalid http port read 0. Using default value: 43234"},
        PortCase{"Negative", u"-1", 43234,
                 "Invalid http port read 4294967295. Using default value: 43234"},
        // 2^32 + 1 cut to 32 bits is 1, a valid port.
        PortCase{"CutTo32Bits", u"4294967297", 1, ""}),
    [](const auto& info) { return std::string(info.param.label); });

class PortFromSettings : public ::testing::Test {
 protected:
  test_support::ScopedSettings settings_;
};

// The setting is a string and is read anew on each call: 8080 takes effect at once, and 70000 then
// brings the default back instead of keeping 8080.
TEST_F(PortFromSettings, AbsentIsTheDefaultAndAValueIsRead) {
  EXPECT_EQ(QovraHelpers::GetHttpServerPortNumber(), QovraHelpers::kDefaultHttpPort);
  ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kKey, u"QOVRAHttpPort",
                                          Common::RegValueData(Common::String(u"8080"))));
  EXPECT_EQ(QovraHelpers::GetHttpServerPortNumber(), 8080u);
  ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kKey, u"QOVRAHttpPort",
                                          Common::RegValueData(Common::String(u"70000"))));
  EXPECT_EQ(QovraHelpers::GetHttpServerPortNumber(), QovraHelpers::kDefaultHttpPort);
}

TEST(PortWithoutSettings, IsTheDefault) {
  // Asking for the port must also work before the settings are set up or after they are torn down,
  // and gives the default then.
  Settings::Uninitialize();
  EXPECT_EQ(QovraHelpers::GetHttpServerPortNumber(), QovraHelpers::kDefaultHttpPort);
}

TEST(HostName, IsTheSystemsName) {
  char buffer[256] = {};
  // The length passed leaves out the last byte, which stays zero. POSIX does not promise a
  // terminator when a name is cut, so this keeps the buffer a valid string.
  ASSERT_EQ(gethostname(buffer, sizeof buffer - 1), 0);
  // Old content must be replaced, not appended to.
  Common::String name = u"left over";
  QovraHelpers::GetHostName(name);
  EXPECT_EQ(name, FromSystemFileName(buffer));
  EXPECT_FALSE(name.empty());
}

// CreateHandler returns a raw pointer that the caller owns; wrapping it at once frees the handler
// at the end of each test.
std::unique_ptr<ClientAuthHandler> Handler(std::int32_t kind, const char16_t* login,
                                           const char16_t* password) {
  return std::unique_ptr<ClientAuthHandler>(
      DefaultClientAuthProvider().CreateHandler(kind, nullptr, login, password));
}

TEST(ClientAuth, TheProviderIsOfKind64) { EXPECT_EQ(DefaultClientAuthProvider().GetKind(), 64); }

TEST(ClientAuth, KindZeroHoldsLoginAndPasswordWithTheirTerminators) {
  // One letter and no password: the letter, its zero, the empty password's zero.
  const auto oneLetter = Handler(0, u"a", nullptr);
  // Sizes are in bytes of UTF-16: two units for "a" with its zero and one for the null password,
  // which counts as empty, so 3 units or 6 bytes.
  EXPECT_EQ(oneLetter->GetCredentialSize(), 6u);
  const auto both = Handler(0, u"ab", u"xyz");
  // Three units for "ab" with its zero and four for "xyz" with its zero: 7 units, 14 bytes.
  ASSERT_EQ(both->GetCredentialSize(), 2u * (3 + 4));
  std::vector<char16_t> units(7, u'#');
  // In: the room in bytes. Out: the bytes written. Exactly enough room is accepted.
  std::uint32_t size = 14;
  EXPECT_EQ(both->TakeCredential(nullptr, nullptr, units.data(), &size), ClientAuthHandler::kTaken);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(units, (std::vector<char16_t>{u'a', u'b', 0, u'x', u'y', u'z', 0}));
}

// A try with too little room changes nothing, neither the buffer nor the size, and the credential
// can still be taken. A successful one reports the 6 bytes used and empties the handler, so its
// size drops to 0 and a third try gets nothing despite 16 bytes of room.
TEST(ClientAuth, TheCredentialIsTakenOnceAndOnlyIntoRoom) {
  const auto handler = Handler(0, u"a", nullptr);
  std::vector<std::uint8_t> buffer(16, 0xEE);
  std::uint32_t size = 5;  // one byte short
  EXPECT_EQ(handler->TakeCredential(nullptr, nullptr, buffer.data(), &size),
            ClientAuthHandler::kNotTaken);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(handler->GetCredentialSize(), 6u);
  size = 16;
  EXPECT_EQ(handler->TakeCredential(nullptr, nullptr, buffer.data(), &size),
            ClientAuthHandler::kTaken);
  EXPECT_EQ(size, 6u);
  // The low byte of the first UTF-16 unit, which comes first on a little-endian machine.
  EXPECT_EQ(buffer[0], 'a');
  EXPECT_EQ(handler->GetCredentialSize(), 0u);
  size = 16;
  EXPECT_EQ(handler->TakeCredential(nullptr, nullptr, buffer.data(), &size),
            ClientAuthHandler::kNotTaken);
}

TEST(ClientAuth, OtherKindsHoldNoCredential) {
  for (std::int32_t kind : {32, 64}) {
    const auto handler = Handler(kind, u"user", u"secret");
    EXPECT_EQ(handler->GetCredentialSize(), 0u);
    std::uint32_t size = 3;
    // With nothing to copy, a null buffer is accepted, the call counts as taken and the size is
    // left at 3.
    EXPECT_EQ(handler->TakeCredential(nullptr, nullptr, nullptr, &size), ClientAuthHandler::kTaken);
    EXPECT_EQ(size, 3u) << kind;
  }
  // Kind 1 is refused even with 64 bytes of room, unlike 32 and 64, which succeed with nothing.
  const auto kindOne = Handler(1, u"user", u"secret");
  std::uint32_t size = 64;
  std::vector<std::uint8_t> buffer(64);
  EXPECT_EQ(kindOne->TakeCredential(nullptr, nullptr, buffer.data(), &size),
            ClientAuthHandler::kNotTaken);
}

}  // namespace
