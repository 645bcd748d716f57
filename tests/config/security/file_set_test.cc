/*
 * Tests the three files kept on disk for a named key: a lock file, a metadata file and a data
 * file. Encrypting takes the lock, makes the metadata if there is none and replaces the data;
 * decrypting takes the same lock and reads both. The fixture builds a new encryptor or decryptor
 * for each call, so the key travels through the files alone. Other tests damage or swap files, put
 * links and FIFOs in their place, or fork processes that compete for the lock or are killed while
 * writing. Encryption and decryption need the security subsystem initialised, which the fixture
 * does before each test.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "config/security/file_lock_impl.h"
#include "config/security/security.h"
#include "config/security/security_errors.h"
#include "config/security/sessional_file_set.h"
#include "files/util/file_io.h"
#include "security_test_util.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using SecurityTest::Bytes;
using SecurityTest::Pattern;
using SecurityTest::Text;
using SecurityTest::Thrown;

constexpr const char* kSource = "tests/config/security/file_set";

// Widens char by char without decoding UTF-8, so it suits ASCII text only.
Common::String U16(const std::string& text) { return Common::String(text.begin(), text.end()); }

// Directory order is unspecified, so the names are sorted to allow comparison with a fixed list.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A failed stat gives 0xFFFFFFFF, which no 12-bit mode can equal, so a missing file fails the
// comparison.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFFu;
}

class FileSet : public testing::Test {
 protected:
  void SetUp() override { SecurityTest::EnsureInitialized(); }

  void Encrypt(const std::string& data, const std::string& name = "MOK") const {
    FileUtils::SessionalEncryptor(U16(dir_.path()), U16(name)).Encrypt(Bytes(data));
  }
  std::string Decrypt(const std::string& name = "MOK") const {
    return Text(FileUtils::SessionalDecryptor(U16(dir_.path()), U16(name)).Decrypt());
  }
  // Thrown hands back the error that the call raised, and its code is what the tests compare.
  std::uint32_t DecryptError() const {
    return Thrown([&] { Decrypt(); }).Code();
  }
  std::string File(const std::string& suffix, const std::string& name = "MOK") const {
    return dir_.File(name + suffix);
  }

  test_support::TempDir dir_;
};

TEST_F(FileSet, FirstEncryptMakesOwnerOnlyFilesThatAnotherProcessReads) {
  // With a umask of 0 nothing is masked off, so the 0600 checked below has to come from the code
  // that creates the files.
  test_support::ScopedUmask open(0);
  const std::string key = Pattern(3072, 1);
  Encrypt(key);
  EXPECT_EQ(Names(dir_.path()),
            (std::vector<std::string>{"MOK.secdata", "MOK.seclock", "MOK.secmeta"}));
  for (const char* suffix : {".seclock", ".secmeta", ".secdata"}) {
    EXPECT_EQ(ModeOf(File(suffix)), 0600u) << suffix;
  }
  EXPECT_EQ(fs::file_size(File(".seclock")), 0u);
  EXPECT_EQ(fs::file_size(File(".secmeta")), 228u);
  // Header, descriptor and ciphertext; the 3072-byte key takes 3104 bytes once encrypted.
  EXPECT_EQ(fs::file_size(File(".secdata")), 20u + 64u + 3104u);
  EXPECT_EQ(SecurityTest::InChild([&] { return Decrypt(); }), key);
  EXPECT_EQ(Decrypt(), key);
}

// Metadata is made once and then reused, whether the same encryptor writes again or a new one
// does. Replacing it would leave data that was encrypted under the earlier metadata unreadable.
TEST_F(FileSet, LaterEncryptionsKeepTheMetadata) {
  Encrypt("first");
  const std::string meta = test_support::ReadFileText(File(".secmeta"));
  {
    FileUtils::SessionalEncryptor encryptor(U16(dir_.path()), u"MOK");
    encryptor.Encrypt(Bytes("second"));
    encryptor.Encrypt(Bytes("third"));
  }
  EXPECT_EQ(test_support::ReadFileText(File(".secmeta")), meta);
  EXPECT_EQ(Decrypt(), "third");
  // A directory path ending in '/' names the same files.
  FileUtils::SessionalEncryptor(U16(dir_.path() + "/"), u"MOK").Encrypt(Bytes("fourth"));
  EXPECT_EQ(Decrypt(), "fourth");
  EXPECT_EQ(test_support::ReadFileText(File(".secmeta")), meta);
}

TEST_F(FileSet, DamagedOrForeignFilesNeverYieldBytes) {
  Encrypt("the key");
  Encrypt("other key", "Other");
  const std::string data = test_support::ReadFileText(File(".secdata"));
  struct Case {
    const char* name;
    std::string secdata;
    std::set<std::uint32_t> codes;
  };
  // The last byte belongs to the ciphertext, so the container still parses and its MD5 no longer
  // matches.
  std::string flipped = data;
  flipped.back() ^= 0x01;
  // Each case stops at a different check. A file one byte short no longer holds the lengths its
  // header claims. The metadata file is scrambled from its first byte, so it does not show the
  // container's magic.
  const Case cases[] = {
      {"one byte of the ciphertext flipped", flipped, {Security::kMetaMalformed}},
      {"cut short", data.substr(0, data.size() - 1), {Security::kMetaMalformed}},
      {"empty", "", {Security::kInternalError}},
      {"the metadata file",
       test_support::ReadFileText(File(".secmeta")),
       {Security::kMetaNotLinked}},
  };
  for (const Case& c : cases) {
    test_support::WriteFileText(File(".secdata"), c.secdata);
    EXPECT_TRUE(c.codes.count(DecryptError())) << c.name;
  }
  // The metadata of another set: the data's own check passes, the key does not fit.
  test_support::WriteFileText(File(".secdata"), data);
  test_support::WriteFileText(File(".secmeta"),
                              test_support::ReadFileText(File(".secmeta", "Other")));
  // Both sets have random seeds, so what the wrong key produces differs from run to run, and
  // either code may come first.
  const std::uint32_t code = DecryptError();
  EXPECT_TRUE(code == Security::kUnsupportedBufferSize || code == Security::kDecryptFailed)
      << std::hex << code;
}

// Decrypting takes the lock before it looks for the other files, so the lock file appears even
// when there is nothing to read.
TEST_F(FileSet, DecryptWithoutTheFilesCreatesOnlyTheLockFile) {
  EXPECT_EQ(DecryptError(), FileUtils::kCannotOpenFile);
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"MOK.seclock"});
  Encrypt("key");
  fs::remove(File(".secdata"));
  EXPECT_EQ(DecryptError(), FileUtils::kCannotOpenFile);
  { FileUtils::SessionalDecryptor unused(U16(dir_.path()), u"Unused"); }
  EXPECT_FALSE(fs::exists(File(".seclock", "Unused"))) << "construction touches no file";
}

TEST_F(FileSet, RefusedRequestsTouchNoFile) {
  // The name is checked when Encrypt or Decrypt is called, not in the constructor, so building the
  // object with a bad name succeeds.
  for (const Common::String& name :
       {Common::String(), Common::String(u"a/b"), Common::String(u"a\"b"), Common::String(u"a\\b"),
        Common::String(u"a\tb")}) {
    FileUtils::SessionalEncryptor encryptor(U16(dir_.path()), name);
    EXPECT_EQ(Thrown([&] { encryptor.Encrypt(Bytes("key")); }).Code(), Security::kInvalidArgument);
    FileUtils::SessionalDecryptor decryptor(U16(dir_.path()), name);
    EXPECT_EQ(Thrown([&] { decryptor.Decrypt(); }).Code(), Security::kInvalidArgument);
  }
  // The limit is 0x100000 = 1048576 bytes: one more is refused before even the lock file is made,
  // and exactly that many must survive the round trip below.
  const Common::Error tooLarge = Thrown([&] { Encrypt(std::string(0x100001, 'k')); });
  EXPECT_EQ(tooLarge.Code(), Security::kUnsupportedBufferSize);
  EXPECT_NE(SecurityTest::Narrow(tooLarge.Message()).find("'1048577'"), std::string::npos);
  EXPECT_TRUE(Names(dir_.path()).empty());
  const std::string largest = Pattern(0x100000, 5);
  Encrypt(largest);
  EXPECT_EQ(Decrypt(), largest);
}

// A FIFO, or a link, put in place of one of the set's files is refused at once: the open
// neither waits for a writer that never comes nor reads another file. The child's alarm
// ends a read that blocks.
TEST_F(FileSet, AFifoOrALinkInPlaceOfAFileIsRefusedAtOnce) {
  for (const char* suffix : {".secdata", ".secmeta", ".seclock"}) {
    for (const bool fifo : {true, false}) {
      // Skipping four characters drops the dot and sec, so .secdata gives the set name Fifodata or
      // Linkdata. Each combination thus has a set of its own.
      const std::string name = std::string(fifo ? "Fifo" : "Link") + (suffix + 4);
      Encrypt("key", name);
      const std::string copy = dir_.File(name + ".copy");
      // The real file is moved aside and the link points to it. Its content is valid, so a refusal
      // can only be due to the link itself.
      fs::rename(File(suffix, name), copy);
      ASSERT_EQ(fifo ? mkfifo(File(suffix, name).c_str(), 0600)
                     : symlink(copy.c_str(), File(suffix, name).c_str()),
                0);
      const std::string outcome = SecurityTest::InChild([&] {
        alarm(10);
        return Decrypt(name);
      });
      // Searching backwards from position 0 matches at the start only, so this asks whether the
      // outcome begins with an error code.
      EXPECT_EQ(outcome.rfind("error 0x", 0), 0u) << name << ": " << outcome;
      if (std::string(suffix) == ".secdata") continue;  // a new key replaces the data file
      EXPECT_EQ(SecurityTest::InChild([&] {
                  alarm(10);
                  Encrypt("new key", name);
                  return std::string("written");
                }).rfind("error 0x", 0),
                0u)
          << name;
    }
  }
}

// A temporary name left behind as a link is removed, never written through.
TEST_F(FileSet, StaleTemporaryLinkIsNotFollowed) {
  Encrypt("old");
  test_support::WriteFileText(dir_.File("victim"), "untouched");
  ASSERT_EQ(symlink(dir_.File("victim").c_str(), File(".secdata.tmp").c_str()), 0);
  Encrypt("new");
  EXPECT_EQ(test_support::ReadFileText(dir_.File("victim")), "untouched");
  EXPECT_EQ(Decrypt(), "new");
  // symlink_status looks at the link itself. A plain exists would follow it to the victim, which
  // is still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(File(".secdata.tmp"))));
}

// The lock on byte 0 of the lock file holds a writer in another process back until it goes.
// The writer is forked before the lock is taken: a child inherits the parent's range-lock
// table, and with it a lock its process does not hold.
TEST_F(FileSet, LockFileOrdersProcesses) {
  Encrypt("old");
  const std::string before = test_support::ReadFileText(File(".secdata"));
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // With its own copy of the write end closed, the child's read returns 0 if the parent goes
    // away early, and the child exits instead of waiting forever.
    close(go[1]);
    char byte = 0;
    if (read(go[0], &byte, 1) != 1) _exit(3);
    try {
      Encrypt("new");
    } catch (...) {
      // _exit keeps the child from returning into the test runner and running the rest of the
      // tests a second time.
      _exit(2);
    }
    _exit(0);
  }
  close(go[0]);
  int status = 0;
  {
    const FileUtils::FileLockHandle handle(U16(File(".seclock")));
    // A read lock is enough to hold a writer back. Only once it is held does the byte on the pipe
    // let the child start.
    const FileUtils::FileReadLock lock(handle);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    usleep(200000);
    // With WNOHANG, 0 means the child is still running. The pause before it gives the writer time
    // to reach the lock.
    EXPECT_EQ(waitpid(writer, &status, WNOHANG), 0) << "the writer did not wait for the lock";
    EXPECT_EQ(test_support::ReadFileText(File(".secdata")), before);
  }
  close(go[1]);
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Decrypt(), "new");
}

TEST(FileSetBeforeInitialisation, FailsAfterMakingOnlyTheLockFile) {
  SecurityTest::ExpectPassesInFreshProcess("FileSetFreshChild.BeforeInitialisation");
}

// The lock file is made before the first step that needs the subsystem, so it is what remains
// after the failure.
TEST(FileSetFreshChild, BeforeInitialisation) {
  if (!SecurityTest::InFreshProcess()) GTEST_SKIP() << "run by FileSetBeforeInitialisation";
  test_support::TempDir dir;
  FileUtils::SessionalEncryptor encryptor(U16(dir.path()), u"MOK");
  EXPECT_EQ(Thrown([&] { encryptor.Encrypt(Bytes("key")); }).Code(), Security::kNotInitialized);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"MOK.seclock"});
}

// Writers killed at random points of Encrypt, and a reader running beside them, only ever
// find one whole key.
TEST_F(FileSet, KilledWritersLeaveAWholeKey) {
  // The keys differ in length as well as content, so a mix of two of them matches none.
  const std::vector<std::string> keys = {Pattern(3000, 10), Pattern(2000, 11), Pattern(4000, 12)};
  Encrypt(keys[0]);
  auto isKey = [&](const std::string& found) {
    return std::find(keys.begin(), keys.end(), found) != keys.end();
  };
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    int bad = 0;
    for (int i = 0; i < 200; ++i) {
      try {
        // A wrong key and a thrown error both count as bad: the reader must find a readable key at
        // any moment, even between a kill and the next writer.
        bad += isKey(Decrypt()) ? 0 : 1;
      } catch (const Common::Error&) {
        ++bad;
      }
    }
    _exit(bad == 0 ? 0 : 1);
  }
  // The fixed seed repeats the delays, though where in Encrypt each kill lands still depends on
  // scheduling.
  std::mt19937 random(12345);
  for (int round = 0; round < 30; ++round) {
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      try {
        // The loop has no end, so a writer stops only by the signal or, after an error, with
        // status 2. The WIFSIGNALED check below tells the two apart.
        for (unsigned i = 1;; ++i) Encrypt(keys[i % keys.size()]);
      } catch (...) {
        _exit(2);
      }
    }
    usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
    kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
    EXPECT_TRUE(isKey(Decrypt())) << "round " << round;
  }
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader saw no whole key";
  // A last normal write shows that nothing the killed writers left behind blocks the set.
  Encrypt(keys[2]);
  EXPECT_EQ(Decrypt(), keys[2]);
}

}  // namespace
