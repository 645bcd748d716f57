/*
 * Tests the process-wide core of the security subsystem: its one-time initialisation, user name
 * lookup, random bytes and error records. Initialisation cannot be repeated within a process, so
 * tests that need the state before it come in pairs: an ordinary test starts a fresh process that
 * runs its FreshChild partner, and the partner skips itself anywhere else. The remaining tests run
 * in the shared process and initialise only where they need to.
 */
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "config/security/scrambler_session_impl.h"
#include "config/security/security.h"
#include "config/security/security_core_impl.h"
#include "config/security/security_errors.h"
#include "security_test_util.h"

namespace {

using SecurityTest::Narrow;
using SecurityTest::Thrown;

constexpr const char* kSource = "tests/config/security/core";

// Gives lower-case digits without leading zeros, so 255 becomes 0xff. The longest result, 0x and
// 16 digits with the terminator, takes 19 of the 24 bytes.
std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIx64, value);
  return text;
}

// A user id the user database does not know, or 0 when none was found.
uid_t UnknownUid() {
  // Tries 3999999 down to 3999001. Returning 0 for failure is unambiguous because that is root's
  // id and lies outside the range.
  for (uid_t uid = 3999999; uid > 3999000; --uid) {
    if (getpwuid(uid) == nullptr) return uid;
  }
  return 0;
}

TEST(SecurityCore, SecondInitializeNamesBothTags) {
  SecurityTest::ExpectPassesInFreshProcess("SecurityCoreFreshChild.SecondInitializeNamesBothTags");
}

TEST(SecurityCoreFreshChild, SecondInitializeNamesBothTags) {
  if (!SecurityTest::InFreshProcess()) GTEST_SKIP() << "run by SecurityCore";
  // Nothing works before the initialisation, and closing is harmless.
  EXPECT_FALSE(SecurityCoreIsInitialized());
  EXPECT_EQ(Thrown([] { RandBytes(16); }).Code(), Security::kNotInitialized);
  // The value 7 is a marker: a refused OpenSession must leave the caller's number as it was.
  std::uint32_t number = 7;
  Common::String name = u"unchanged";
  EXPECT_EQ(Thrown([&] { OpenSession(nullptr, 0, number, name); }).Code(),
            Security::kNotInitialized);
  EXPECT_EQ(number, 7u);
  CloseSession(1);

  const Common::ErrorSite first = MV_SITE("first");
  const Common::ErrorSite second = MV_SITE("second");
  // An Error tests true when it holds a failure, so false here means success. The refused second
  // call must not disturb the first, which the last two checks confirm.
  ASSERT_FALSE(Security::Initialize(first));
  const Common::Error again = Security::Initialize(second);
  EXPECT_EQ(again.Code(), Security::kAlreadyInitialized);
  EXPECT_EQ(Narrow(again.Message()), "Security subsystem is already intialized, query tag: '" +
                                         Hex(second.id) + "', ititialization tag: '" +
                                         Hex(first.id) + "'.");
  EXPECT_TRUE(SecurityCoreIsInitialized());
  EXPECT_EQ(RandBytes(128).size, 128u);
}

TEST(SecurityCore, UserWithoutAccountFailsInitialisation) {
  if (geteuid() != 0) GTEST_SKIP() << "changing the user id needs root";
  // Giving up root cannot be undone, so it happens in a process of its own.
  SecurityTest::ExpectPassesInFreshProcess("SecurityCoreFreshChild.UserWithoutAccount");
}

TEST(SecurityCoreFreshChild, UserWithoutAccount) {
  if (!SecurityTest::InFreshProcess()) GTEST_SKIP() << "run by SecurityCore";
  if (geteuid() != 0) GTEST_SKIP() << "changing the user id needs root";
  const uid_t uid = UnknownUid();
  ASSERT_NE(uid, 0u) << "every user id tried has an account";
  // The group goes first, because once the user id is no longer root the process may not change
  // its group. Setting the real, effective and saved ids together leaves no way back.
  ASSERT_EQ(setresgid(uid, uid, uid), 0);
  ASSERT_EQ(setresuid(uid, uid, uid), 0);
  prctl(PR_SET_DUMPABLE, 1);  // the leak checker must still be able to read the process
  const Common::Error error = Security::Initialize(MV_SITE("UserWithoutAccount"));
  EXPECT_EQ(error.Code(), Security::kCannotResolveUser);
  EXPECT_EQ(Narrow(error.Message()),
            "Cannot resolve user name by ID '" + std::to_string(uid) + "'.");
  EXPECT_FALSE(SecurityCoreIsInitialized());
  EXPECT_EQ(Thrown([] { RandBytes(16); }).Code(), Security::kNotInitialized);
}

TEST(SecurityCore, ResolveUserName) {
  const Common::ErrorSite site = MV_SITE("caller");
  EXPECT_EQ(ResolveUserName(0, site), u"root");
  const uid_t uid = UnknownUid();
  ASSERT_NE(uid, 0u);
  const Common::Error error = Thrown([&] { ResolveUserName(uid, site); });
  EXPECT_EQ(error.Code(), Security::kCannotResolveUser);
  // The error carries the site passed in by the caller, not one inside ResolveUserName.
  EXPECT_EQ(error.SiteId(), site.id);
  EXPECT_FALSE(error.Reason().Failed()) << "no lookup failure, only no entry";
}

TEST(SecurityCore, PasswdBufferSize) {
  struct Case {
    long reported;
    std::size_t size;
  };
  // Sizes from 1 to 0x100000 are used as reported. Anything else, including the -1 that sysconf
  // gives when it knows no limit, falls back to 0x4000.
  for (const Case& c : {Case{-1, 0x4000}, Case{0, 0x4000}, Case{1, 1}, Case{1024, 1024},
                        Case{0x100000, 0x100000}, Case{0x100001, 0x4000}}) {
    EXPECT_EQ(PasswdBufferSize(c.reported), c.size) << c.reported;
  }
}

TEST(SecurityCore, RandomBytes) {
  SecurityTest::EnsureInitialized();
  const FileUtils::BinaryData a = RandBytes(128);
  const FileUtils::BinaryData b = RandBytes(128);
  ASSERT_EQ(a.size, 128u);
  EXPECT_NE(SecurityTest::Text(a), SecurityTest::Text(b));
  EXPECT_EQ(Thrown([] { RandBytes(0); }).Code(), Security::kInvalidArgument);

  // The no-throw entry keeps the buffer on failure and replaces it on success.
  FileUtils::BinaryData buffer = a;
  Common::Error error;
  RandBytesNoThrow(0, buffer, error);
  EXPECT_EQ(error.Code(), Security::kInvalidArgument);
  // Equal pointers show that the failed call left the buffer alone; they can be compared because
  // copying a BinaryData shares its bytes.
  EXPECT_EQ(buffer.Data(), a.Data());
  Common::Error none;
  RandBytesNoThrow(4, buffer, none);
  EXPECT_FALSE(none.Failed());
  EXPECT_EQ(buffer.size, 4u);
}

TEST(SecurityCore, LibraryErrorRecordCarriesTheOldestEntry) {
  // Entries left by earlier calls in this thread would otherwise be older than the one made here
  // and be reported instead.
  ERR_clear_error();
  ASSERT_EQ(BIO_new_file("/nonexistent-dir/file", "r"), nullptr);
  // Peeking returns the oldest entry without removing it, so GetOpenSslError still finds it.
  const unsigned long oldest = ERR_peek_error();
  ASSERT_NE(oldest, 0u);
  const Common::Error record = GetOpenSslError();
  EXPECT_EQ(record.Code(), Security::kOpenSslError);
  EXPECT_STREQ(record.Names(),
               "OpenSslErrorCode,OpenSslErrorCodeData,OpenSslErrorCodeFile,OpenSslErrorCodeLine,"
               "OpenSslErrorCodeFunction,OpenSslErrorCodeFlags,$module");
  char text[1024];
  ERR_error_string_n(oldest, text, sizeof text);
  EXPECT_EQ(Narrow(record.Message()), text);
  EXPECT_EQ(static_cast<unsigned long>(record.FindNumber("OpenSslErrorCode")), oldest);
  EXPECT_NE(std::string(record.FindNarrow("OpenSslErrorCodeData")).find("/nonexistent-dir/file"),
            std::string::npos);
  EXPECT_STRNE(record.FindNarrow("OpenSslErrorCodeFile"), "");
  EXPECT_GT(record.FindNumber("OpenSslErrorCodeLine"), 0);
  EXPECT_STRNE(record.FindNarrow("OpenSslErrorCodeFunction"), "");
  // This flag marks the entry's extra data as text, which is what makes the search for the path
  // above meaningful.
  EXPECT_NE(record.FindNumber("OpenSslErrorCodeFlags") & ERR_TXT_STRING, 0);
  EXPECT_NE(ERR_peek_error(), 0u) << "later entries stay queued";
  ERR_clear_error();
}

TEST(SecurityCore, LastErrorIsTakenOncePerThread) {
  SetLastSecurityError(Security::MakeError(Security::kSessionNotFound,
                                           MSG_SECURITY_SESSION_NOT_FOUND, {Security::Decimal(9)},
                                           MV_SITE("LastError")));
  std::thread other([] {
    // The pointer starts as a non-null dummy, so finding null proves that the call wrote it.
    std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(1);
    std::uint32_t length = 0;
    TakeLastSecurityError(bytes, length);
    EXPECT_EQ(bytes, nullptr) << "another thread's error";
  });
  other.join();
  std::uint8_t* bytes = nullptr;
  std::uint32_t length = 0;
  TakeLastSecurityError(bytes, length);
  ASSERT_NE(bytes, nullptr);
  const Common::Error back = Common::DeserializeError(bytes, length);
  // The caller owns the serialised bytes and releases them with free, after they have been read
  // back.
  std::free(bytes);
  EXPECT_EQ(back.Code(), Security::kSessionNotFound);
  EXPECT_EQ(Narrow(back.Message()), "Scrambler session '9' not found.");
  // The first call took the error away, so the second finds none and also overwrites the pointer
  // just freed.
  TakeLastSecurityError(bytes, length);
  EXPECT_EQ(bytes, nullptr);
}

}  // namespace
