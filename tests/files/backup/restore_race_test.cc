// Restores that race a user, run as root inside the overlay sandbox. At the moment the
// restore asks its source for the next chunk, a helper of this run, running as a user no
// account of the machine has, changes what that user can reach: the restore directory
// below a directory the user owns, or the entries of a restore directory the user can
// write. Whatever the user does, nothing outside the restore directory changes and no file
// of the user's gets the owner or mode the stream gives its own entry.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "backup_fixture.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace backup_test {
namespace {

// The racing user: a uid without an account here.
uid_t FreeUid() {
  uid_t uid = 4242;
  while (getpwuid(uid) != nullptr || getgrgid(uid) != nullptr) ++uid;
  return uid;
}

// Runs the shell `script` as `uid` (group `uid`, no other groups) from "/", with `args` as
// its positional parameters; its exit status.
int RunAs(uid_t uid, const std::string& script, const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"sh", "-c", script.c_str(), "sh"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir("/") != 0 || setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) {
      _exit(126);
    }
    execv("/bin/sh", const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

const std::string kRestored = "#!/bin/sh\necho restored\n";
const std::string kUsers = "#!/bin/sh\necho attacker\n";

// An entry of each kind: its first chunk creates it, the second comes after the race.
struct Kind {
  const char* what;
  mode_t type;
  std::function<void(MemorySource&, std::uint32_t owner, std::uint32_t mode)> streams;
};

std::vector<Kind> Kinds() {
  const Bytes times = Times(1500000000000, 0);
  return {
      {"file", S_IFREG,
       [](MemorySource& s, std::uint32_t owner, std::uint32_t mode) {
         s.Add(4, Text(kRestored)).Add(6, UnixRecord(0, owner, owner, mode));
       }},
      {"directory", S_IFDIR,
       [times](MemorySource& s, std::uint32_t owner, std::uint32_t mode) {
         s.Add(6, UnixRecord(128, owner, owner, mode)).Add(5, times);
       }},
      {"link", S_IFLNK,
       [times](MemorySource& s, std::uint32_t owner, std::uint32_t) {
         s.Add(6, UnixRecord(5, owner, owner, 0777, LinkTail(u"anywhere"))).Add(5, times);
       }},
      {"fifo", S_IFIFO,
       [times](MemorySource& s, std::uint32_t owner, std::uint32_t mode) {
         s.Add(6, UnixRecord(3, owner, owner, mode)).Add(5, times);
       }},
  };
}

// The cases run only in the rerun inside the sandbox; RestoreRace stands for them.
class RaceChild : public BackupTest {
 protected:
  void SetUp() override {
    if (!test_support::InSandboxChild()) GTEST_SKIP() << "run by RestoreRace";
    BackupTest::SetUp();
    ASSERT_EQ(chmod(temp_.path().c_str(), 0755), 0) << "the racing user reaches the scenes";
    user_ = FreeUid();
  }

  std::string MakeDir(const std::string& path, uid_t owner) {
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path;
    EXPECT_EQ(chown(path.c_str(), owner, owner), 0) << path;
    return path;
  }

  uid_t user_ = 0;
};

// The user owns the restore directory's parent and swaps the restore directory for a link
// to a directory of root's, where an entry of the same name waits.
TEST_F(RaceChild, AParentsOwnerSwapsTheRestoreDirectoryForALink) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.what);
    const std::string scene = MakeDir(temp_.File(k.what), 0);
    MakeDir(scene + "/parent", user_);
    MakeDir(scene + "/parent/dst", 0);
    MakeDir(scene + "/victim", 0);
    const std::string victim = scene + "/victim/e";
    test_support::WriteFileText(victim, "root's own\n");
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    const EntryState before = StateOf(victim);

    MemorySource source;
    k.streams(source, user_, 0666);
    int raced = -1;
    source.onAsk = [&](int chunk) {
      if (chunk != 1) return;
      raced = RunAs(user_, "cd \"$1\" && mv parent/dst parent/moved && ln -s ../victim parent/dst",
                    {scene});
    };
    std::unique_ptr<rio_dir> dir = OpenDirAt(scene + "/parent/dst");
    const Common::Error e = Restore("e", source, 0, nullptr, dir.get());
    ASSERT_EQ(raced, 0) << "the user swapped the directory";

    EXPECT_EQ(StateOf(victim), before) << "nothing outside the restore directory changed";
    EXPECT_EQ(Names(scene + "/victim"), std::vector<std::string>{"e"});
    // The restore stayed in the directory it was given, wherever that went.
    EXPECT_EQ(Chain(e), "success");
    EXPECT_EQ(Names(scene + "/parent/moved"), std::vector<std::string>{"e"});
    const EntryState restored = StateOf(scene + "/parent/moved/e");
    EXPECT_EQ(restored.mode & S_IFMT, k.type);
    EXPECT_EQ(restored.uid, user_);
    if (k.type != S_IFLNK) {
      EXPECT_EQ(restored.mode & 07777, 0666u);
    }
  }
}

// The user can write the restore directory and plants a file of their own: at the name
// only, or in place of every entry there (the restore's own entry under its temporary name
// included). The stream asks for root's owner and a set-user-id mode.
TEST_F(RaceChild, AWriterOfTheRestoreDirectorySwapsTheEntryForTheirOwnFile) {
  const std::string plant =
      "cd \"$1\" || exit 1\n"
      "plant() {\n"
      "  if [ -e \"dst/$1\" ] || [ -L \"dst/$1\" ]; then mv \"dst/$1\" \"dst/.moved-$1\" || exit "
      "1; fi\n"
      "  printf '#!/bin/sh\\necho attacker\\n' > \"keep/own-$1\" && chmod 755 \"keep/own-$1\" &&\n"
      "    ln \"keep/own-$1\" \"dst/$1\" || exit 1\n"
      "}\n"
      "if [ \"$2\" = every ]; then for e in $(ls -A dst); do plant \"$e\"; done; fi\n"
      "[ -e keep/own-e ] || plant e\n";
  struct Case {
    const char* kind;
    const char* variant;
    const char* chain;  // a restore that replaced the name with its own entry: "success"
  } const cases[] = {
      {"file", "name", "success"},          {"file", "every", "0x4001A<-0x40011"},
      {"directory", "name", "success"},     {"directory", "every", "success"},
      {"link", "name", "0x4001A<-0x40013"}, {"link", "every", "0x4001A<-0x40011"},
      {"fifo", "name", "0x4001A<-0x40013"}, {"fifo", "every", "0x4001A<-0x40011"},
  };
  const std::vector<Kind> kinds = Kinds();
  for (const Case& c : cases) {
    const Kind& k = *std::find_if(kinds.begin(), kinds.end(), [&](const Kind& kind) {
      return std::string(kind.what) == c.kind;
    });
    SCOPED_TRACE(std::string(c.kind) + ", " + c.variant);
    const std::string scene = MakeDir(temp_.File(std::string(c.kind) + "-" + c.variant), 0);
    const std::string dst = MakeDir(scene + "/dst", user_);
    const std::string keep = MakeDir(scene + "/keep", user_);

    MemorySource source;
    k.streams(source, 0, 04755);
    int raced = -1;
    source.onAsk = [&](int chunk) {
      if (chunk == 1) raced = RunAs(user_, plant, {scene, c.variant});
    };
    std::unique_ptr<rio_dir> dir = OpenDirAt(dst);
    const Common::Error e = Restore("e", source, 0, nullptr, dir.get());
    ASSERT_EQ(raced, 0) << "the user planted their file";

    // Every file the user made is as the user made it.
    const std::vector<std::string> own = Names(keep);
    ASSERT_FALSE(own.empty());
    for (const std::string& name : own) {
      const EntryState state = StateOf(keep + "/" + name);
      EXPECT_EQ(state.mode, S_IFREG | 0755) << name;
      EXPECT_EQ(state.uid, user_) << name;
      EXPECT_EQ(state.gid, user_) << name;
      EXPECT_EQ(state.contents, kUsers) << name;
    }
    EXPECT_EQ(Chain(e), c.chain);
    const EntryState atName = StateOf(dst + "/e");
    if (k.type == S_IFREG && std::string(c.chain) == "success") {
      EXPECT_EQ(atName.mode, S_IFREG | 04755);
      EXPECT_EQ(atName.uid, 0u);
      EXPECT_EQ(atName.contents, kRestored);
      EXPECT_EQ(StateOf(keep + "/own-e").links, 1u) << "the user's file lost that name only";
    } else {
      EXPECT_EQ(atName.inode, StateOf(keep + "/own-e").inode) << "the user's file stays";
    }
  }
}

void RunChild(const std::string& test) { RunSandboxChild("RaceChild." + test); }

TEST(RestoreRace, AParentsOwnerSwapsTheRestoreDirectoryForALink) {
  RunChild("AParentsOwnerSwapsTheRestoreDirectoryForALink");
}
TEST(RestoreRace, AWriterOfTheRestoreDirectorySwapsTheEntryForTheirOwnFile) {
  RunChild("AWriterOfTheRestoreDirectorySwapsTheEntryForTheirOwnFile");
}

}  // namespace
}  // namespace backup_test
