/*
 * Tests sessions that are opened from a metadata container and then addressed by number to encrypt
 * and decrypt data. Small wrappers turn the calls with output parameters into functions that
 * return a value, so a case reads as open, encrypt, decrypt, close. The fixture initialises the
 * layer if needed and makes metadata for each test. Numbers are counted for the whole process, so
 * the cases compare with a number they have just received, and only the child-process test expects
 * 1 and 2.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "config/security/base64_narrow.h"
#include "config/security/blowfish_scramble.h"
#include "config/security/scrambler_meta_impl.h"
#include "config/security/scrambler_session_impl.h"
#include "config/security/security.h"
#include "config/security/security_errors.h"
#include "security_test_util.h"

namespace {

using SecurityTest::Bytes;
using SecurityTest::Narrow;
using SecurityTest::Text;
using SecurityTest::Thrown;

constexpr const char* kSource = "tests/config/security/session";

// An error thrown by OpenSession passes through, which lets a caller wrap Open in Thrown to test a
// refusal.
std::uint32_t Open(const FileUtils::BinaryData& meta) {
  std::uint32_t number = 0;
  Common::String name;
  OpenSession(meta.Data(), meta.size, number, name);
  EXPECT_EQ(name, u"MOK");
  return number;
}

FileUtils::BinaryData Encrypt(std::uint32_t number, const std::string& data) {
  FileUtils::BinaryData result;
  EncryptSessionData(number, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                     result);
  return result;
}

std::string Decrypt(std::uint32_t number, const FileUtils::BinaryData& container) {
  FileUtils::BinaryData result;
  DecryptSessionData(number, container.Data(), container.size, result);
  return Text(result);
}

class Sessions : public testing::Test {
 protected:
  void SetUp() override {
    SecurityTest::EnsureInitialized();
    meta_ = MakeSessionMeta("MOK");
  }
  FileUtils::BinaryData meta_;
};

TEST(SessionNumbers, StartAtOneInAFreshProcess) {
  SecurityTest::ExpectPassesInFreshProcess("SessionNumbersFreshChild.StartAtOne");
}

TEST(SessionNumbersFreshChild, StartAtOne) {
  if (!SecurityTest::InFreshProcess()) GTEST_SKIP() << "run by SessionNumbers";
  // Initialize has to succeed outright here. The kAlreadyInitialized that EnsureInitialized
  // accepts would mean that the process is not fresh and that numbers may already be taken.
  ASSERT_FALSE(Security::Initialize(MV_SITE("StartAtOne")));
  const FileUtils::BinaryData meta = MakeSessionMeta("MOK");
  EXPECT_EQ(Open(meta), 1u);
  EXPECT_EQ(Open(meta), 2u);
  // Both sessions come from the same metadata, and equal input must give equal containers: neither
  // the session number nor a random value may enter the output.
  EXPECT_EQ(Text(Encrypt(1, "key")), Text(Encrypt(2, "key")));
}

TEST_F(Sessions, EncryptedDataDecryptsAlsoWhenEmpty) {
  const std::uint32_t number = Open(meta_);
  for (const std::string& data :
       {std::string(), std::string("k"), SecurityTest::Pattern(3072, 1)}) {
    EXPECT_EQ(Decrypt(number, Encrypt(number, data)), data);
  }
  CloseSession(number);
}

TEST_F(Sessions, ClosedSessionIsNotFoundAndClosingTwiceIsHarmless) {
  const std::uint32_t number = Open(meta_);
  CloseSession(number);
  const Common::Error error = Thrown([&] { Encrypt(number, "key"); });
  EXPECT_EQ(error.Code(), Security::kSessionNotFound);
  EXPECT_EQ(Narrow(error.Message()),
            "Scrambler session '" + std::to_string(number) + "' not found.");
  // Closing a number that is no longer open must not throw, since an exception would end the test
  // here.
  CloseSession(number);
  EXPECT_EQ(Open(meta_), number + 1) << "numbers are never given out twice";
}

TEST_F(Sessions, MetadataContainerIsNoDataContainer) {
  const std::uint32_t number = Open(meta_);
  // The scrambling is taken off first, so that Decrypt receives a readable container and refuses
  // it for its method number: metadata carries 0, session data 3.
  const FileUtils::BinaryData plainMeta =
      BlowfishScramble(meta_.Data(), meta_.size, ScrambleDirection::kDecrypt);
  const Common::Error error = Thrown([&] { Decrypt(number, plainMeta); });
  EXPECT_EQ(error.Code(), Security::kUnexpectedMethod);
  EXPECT_NE(Narrow(error.Message()).find("linked method: '0', expected method: '3'"),
            std::string::npos);
  CloseSession(number);
}

// A seed shorter than 8 bytes is refused and uses up no number.
TEST_F(Sessions, ShortSeedIsRefused) {
  const FileUtils::BinaryData seed = Bytes("four");
  // The digest is computed from the same four bytes, so the descriptor agrees with the seed and
  // the length is what the error has to name.
  const std::string descriptor = "{\"MD5\":\"" + Md5Text(seed.Data(), 4) + "\",\"Key\":\"MOK\"}";
  const FileUtils::BinaryData container = BuildCryptContainer(
      kMethodSessionMeta,
      Bytes(EncodeBase64Narrow(reinterpret_cast<const std::uint8_t*>(descriptor.data()),
                               descriptor.size())),
      seed);
  // Metadata is scrambled as a whole after the container is built, the reverse of the unscrambling
  // in the test above.
  const FileUtils::BinaryData meta =
      BlowfishScramble(container.Data(), container.size, ScrambleDirection::kEncrypt);
  const std::uint32_t before = Open(meta_);
  const Common::Error error = Thrown([&] { Open(meta); });
  EXPECT_EQ(error.Code(), Security::kUnsupportedBufferSize);
  EXPECT_NE(Narrow(error.Message()).find("'4'"), std::string::npos);
  EXPECT_EQ(Open(meta_), before + 1);
}

TEST_F(Sessions, SeedParts) {
  const SessionMeta meta = LoadSessionMeta(meta_.Data(), meta_.size);
  const Scrambler::Impl::ScramblerSessionImpl session(meta.seed);
  EXPECT_EQ(Text(session.GetSeed(8)), Text(meta.seed).substr(0, 8));
  EXPECT_EQ(session.GetSeed(128).size, 128u);
  // 0 and 129 are refused, while 8 and 128 were accepted above; 128 is therefore the largest
  // length GetSeed gives.
  for (std::uint64_t n : {std::uint64_t{0}, std::uint64_t{129}}) {
    EXPECT_EQ(Thrown([&] { session.GetSeed(n); }).Code(), Security::kUnsupportedBufferSize) << n;
  }
}

// The no-throw entries report in `error` and leave their other outputs alone.
TEST_F(Sessions, NoThrowEntriesKeepTheirOutputsOnError) {
  // These starting values let the checks below tell an untouched output from one that was cleared
  // or overwritten.
  std::uint32_t number = 77;
  Common::String name = u"unchanged";
  Common::Error error;
  ScramblerOpenSessionNoThrow(reinterpret_cast<const std::uint8_t*>("junk"), 4, number, name,
                              error);
  EXPECT_EQ(error.Code(), Security::kMetaNotLinked);
  EXPECT_EQ(number, 77u);
  EXPECT_EQ(name, u"unchanged");

  const FileUtils::BinaryData previous = Bytes("previous");
  // The copy shares its buffer with previous, and the checks below compare the pointers from
  // Data(). An entry that assigned a new buffer would be noticed even if the bytes were equal.
  FileUtils::BinaryData result = previous;
  Common::Error encryptError;
  // The number is far above what these tests hand out, so no open session has it.
  ScramblerEncryptNoThrow(0xFFFFFFF0u, reinterpret_cast<const std::uint8_t*>("k"), 1, result,
                          encryptError);
  EXPECT_EQ(encryptError.Code(), Security::kSessionNotFound);
  EXPECT_EQ(result.Data(), previous.Data());
  Common::Error decryptError;
  ScramblerDecryptNoThrow(0xFFFFFFF0u, previous.Data(), previous.size, result, decryptError);
  EXPECT_EQ(decryptError.Code(), Security::kSessionNotFound);
  EXPECT_EQ(result.Data(), previous.Data());

  Common::Error none;
  ScramblerOpenSessionNoThrow(meta_.Data(), meta_.size, number, name, none);
  EXPECT_FALSE(none.Failed());
  EXPECT_EQ(name, u"MOK");
  ScramblerCloseSession(number);
}

TEST_F(Sessions, ThreadsShareOneSession) {
  const std::uint32_t number = Open(meta_);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes it while threads run. The
    // other captures are references, which stay valid because the threads are joined before the
    // test ends.
    threads.emplace_back([&, t] {
      for (unsigned i = 0; i < 20; ++i) {
        // Each thread has its own seed and goes through the lengths 100 to 119, so a result mixed
        // up between threads compares unequal.
        const std::string data = SecurityTest::Pattern(100 + i, t);
        if (Decrypt(number, Encrypt(number, data)) != data) ++wrong;
      }
    });
  }
  // All threads must have finished before the count is read and the session they share is closed.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  CloseSession(number);
}

}  // namespace
