// Several processes on one registry file: interleaved writers lose nothing, a writer
// killed in the middle leaves the old or the new file, never a partial one, and a deleted
// key is not brought back by a write-back that was under way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "config/registry/file_accessor.h"
#include "config/registry/registry.h"
#include "files/posix/posix_dir.h"
#include "registry_test_util.h"

namespace {

Common::String Name(int writer, int i) {
  return WideFromUtf8("w" + std::to_string(writer) + "_" + std::to_string(i));
}

// Writes values `first`.. of one writer until `count` are written; exits with 1 on a
// failed write.
[[noreturn]] void RunWriter(int writer, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    const Common::String text = WideFromUtf8(std::to_string(i * 7));
    if (RegTest::WriteString(RegTest::kGlobal, Name(writer, i), text)) _exit(1);
  }
  _exit(0);
}

pid_t Spawn(int writer, int first, int count) {
  const pid_t pid = fork();
  if (pid == 0) RunWriter(writer, first, count);
  return pid;
}

int ExitCode(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The names of all values of the Global key.
std::set<std::string> ValueNames() {
  std::set<std::string> names;
  std::unique_ptr<Common::RegKey::ValueIterator> it;
  if (Common::RegistryEnumValues(Common::HKEY_LOCAL_MACHINE, RegTest::kGlobal, it)) return names;
  for (; it != nullptr && it->IsValid(); it->Next()) {
    std::unique_ptr<Common::RegValue> value(it->Get());
    Common::String name;
    value->GetName(name);
    names.insert(RegTest::Utf8(name));
  }
  return names;
}

TEST(RegistryProcesses, InterleavedWritersLoseNothing) {
  RegTest::ScopedRegistryRoot root;
  constexpr int kValues = 1000;
  const pid_t a = Spawn(0, 0, kValues);
  const pid_t b = Spawn(1, 0, kValues);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(ExitCode(a), 0);
  EXPECT_EQ(ExitCode(b), 0);

  const std::set<std::string> names = ValueNames();
  EXPECT_EQ(names.size(), 2u * kValues);
  for (int writer = 0; writer < 2; ++writer) {
    for (int i = 0; i < kValues; i += 111) {
      Common::String text;
      ASSERT_FALSE(RegTest::ReadString(RegTest::kGlobal, Name(writer, i), text));
      EXPECT_EQ(text, WideFromUtf8(std::to_string(i * 7)));
    }
  }
}

TEST(RegistryProcesses, KilledWriterLeavesAWholeFile) {
  RegTest::ScopedRegistryRoot root;
  const std::string file = root.MachineFile("Global");
  std::mt19937 random(12345);
  int written = 0;  // every value below this one was written by a finished write
  for (int round = 0; round < 25; ++round) {
    const pid_t pid = Spawn(0, written, 100000);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
    kill(pid, SIGKILL);
    ASSERT_EQ(ExitCode(pid), 128 + SIGKILL);

    const std::string text = test_support::ReadFileText(file);
    if (text.empty()) continue;  // killed before the first write-back
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF<?xml", 0), 0u) << "round " << round;
    ASSERT_GE(text.size(), 13u);
    ASSERT_EQ(text.substr(text.size() - 13), "</registry>\r\n") << "round " << round;

    // The values form an unbroken run from the first one: the file is one complete
    // write-back, old or new.
    const std::set<std::string> names = ValueNames();
    int count = 0;
    while (names.count("w0_" + std::to_string(count)) != 0) ++count;
    ASSERT_EQ(static_cast<std::size_t>(count), names.size()) << "round " << round;
    ASSERT_GE(count, written) << "round " << round;
    written = count;
  }
  EXPECT_GT(written, 0);
  EXPECT_FALSE(RegTest::Exists(file + ".bad"));
}

// Holds the exclusive lock on `file` of `dir`, says so on `ready`, then replaces the file
// as a write-back does.
[[noreturn]] void RunSlowWriteBack(const std::string& dir, int ready) {
  std::unique_ptr<rio_dir> cwd(OpenCurrentDir());
  Common::Registry::CommonFileAccessor accessor(
      std::unique_ptr<rio_dir>(cwd->OpenDir(WideFromUtf8(dir).c_str())), u"Global.config");
  std::unique_ptr<rio_file> locked;
  if (accessor.LockExclusive(locked)) _exit(1);
  if (write(ready, "1", 1) != 1) _exit(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::unique_ptr<ro_file> temp;
  if (accessor.CreateTempFile(temp)) _exit(1);
  WriteExact(*temp, "x", 1);
  temp.reset();
  _exit(accessor.CommitTempFile() ? 1 : 0);
}

TEST(RegistryProcesses, DeletedKeyStaysDeletedAfterAWriteBackUnderWay) {
  RegTest::ScopedRegistryRoot root;
  ASSERT_FALSE(RegTest::WriteString(RegTest::kGlobal, u"v", u"1"));
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t pid = fork();
  if (pid == 0) RunSlowWriteBack(root.Machine(), pipeFds[1]);
  ASSERT_GT(pid, 0);
  close(pipeFds[1]);
  char byte = 0;
  ASSERT_EQ(read(pipeFds[0], &byte, 1), 1);
  close(pipeFds[0]);
  EXPECT_FALSE(Common::RegistryDeleteKey(Common::HKEY_LOCAL_MACHINE, RegTest::kGlobal));
  EXPECT_EQ(ExitCode(pid), 0);
  EXPECT_FALSE(RegTest::Exists(root.MachineFile("Global")));
}

}  // namespace
