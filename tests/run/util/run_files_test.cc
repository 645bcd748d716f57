// The secret files of a run in a directory shared with the programs it starts: the
// directory is refused when anyone else could swap what lies in it, a file appears only
// written and locked and goes with its owner, and a later run removes what killed runs left.
#include "run/util/run_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "support/captured_log.h"
#include "support/stepped_child.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Each RunFile in these tests is created with this exact text, and readers compare the whole file
// with it, so a short or half-written file shows up as a difference.
constexpr const char* kSecret = "--token\nSENTINEL-TOKEN\n";

// One thing put at the directory's path before it is opened. The plant step gets a path where
// nothing exists yet and a second, empty directory of mode 0700 that a link can point to.
struct PlantCase {
  const char* name;
  std::function<void(const std::string& dir, const std::string& elsewhere)> plant;
  // Otherwise the words that follow the path and one space in the refusal, compared in full.
  const char* why;  // "" when the directory is fit
  bool needsRoot = false;
};

class SharedDirectoryPlant : public ::testing::TestWithParam<PlantCase> {};

TEST_P(SharedDirectoryPlant, IsTakenOnlyWhenNobodyElseCanChangeIt) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give it away";
  TempDir place;
  const std::string dir = place.File("Tolvane");
  const std::string elsewhere = place.File("elsewhere");
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  // The other directory has to exist by now: the link cases point at it or into it.
  GetParam().plant(dir, elsewhere);
  const SharedDirectory shared = OpenRootSharedDirectory(dir);
  if (*GetParam().why == '\0') {
    ASSERT_TRUE(shared.fd) << shared.refusal;
    struct stat info {};
    // lstat does not follow links, so a symbolic link left at the path would fail the directory
    // check below instead of passing as its target.
    ASSERT_EQ(lstat(dir.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // For the missing case this is the mode the open itself gave the new directory; for the fit
    // case it shows that the mode was left as it was.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    return;
  }
  EXPECT_FALSE(shared.fd);
  EXPECT_NE(shared.error, 0);
  // For the group-writable case the whole text is the path followed by "may be written by group or
  // others (mode 0775)": the mode comes from the directory found, in octal with four digits.
  EXPECT_EQ(shared.refusal, dir + " " + GetParam().why);
  // Nothing is made or changed through what was planted.
  struct stat target {};
  // A directory opened through the planted link would have been this one, so its mode must still
  // be 0700 and nothing may have been created inside.
  ASSERT_EQ(stat(elsewhere.c_str(), &target), 0);
  EXPECT_EQ(target.st_mode & 07777, 0700u);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedDirectoryPlant,
    ::testing::Values(
        PlantCase{"Missing", [](const std::string&, const std::string&) {}, ""},
        PlantCase{"Fit", [](const std::string& d, const std::string&) { mkdir(d.c_str(), 0755); },
                  ""},
        PlantCase{"LinkToADirectory",
                  [](const std::string& d, const std::string& e) { symlink(e.c_str(), d.c_str()); },
                  "is a symbolic link"},
        PlantCase{"DanglingLink",
                  [](const std::string& d, const std::string& e) {
                    // The target's parent exists but the target does not. Creating the directory
                    // through the link would make "new" inside the other directory, which the
                    // emptiness check after the refusal would catch.
                    symlink((e + "/new").c_str(), d.c_str());
                  },
                  "is a symbolic link"},
        PlantCase{"AFile",
                  [](const std::string& d, const std::string&) {
                    test_support::WriteFileText(d, "in the way");
                  },
                  "is not a directory"},
        PlantCase{"GroupWritable",
                  [](const std::string& d, const std::string&) {
                    // mkdir applies the umask, and a usual 022 would turn 0775 into the acceptable
                    // 0755. chmod ignores the umask, so the mode is set in a second step.
                    mkdir(d.c_str(), 0700);
                    chmod(d.c_str(), 0775);
                  },
                  "may be written by group or others (mode 0775)"},
        PlantCase{"WritableByAllAndSticky",
                  [](const std::string& d, const std::string&) {
                    // The sticky bit limits who may delete entries but still lets everyone add
                    // them, so this directory is refused like the one above; the text shows the
                    // bit as the leading 1.
                    mkdir(d.c_str(), 0700);
                    chmod(d.c_str(), 01777);
                  },
                  "may be written by group or others (mode 1777)"},
        PlantCase{"AnotherUsers",
                  [](const std::string& d, const std::string&) {
                    // The mode alone would be accepted, which leaves the owner as the reason for
                    // the refusal.
                    mkdir(d.c_str(), 0755);
                    chown(d.c_str(), 65534, 65534);
                  },
                  "belongs to user 65534, not to root", true}),
    [](const auto& info) { return std::string(info.param.name); });

std::string Text(const std::string& path) { return test_support::ReadFileText(path); }

// Tries to take the lock without waiting. flock locks belong to the open file description, so this
// separate open conflicts even with a lock held by the same process. A file that cannot be opened
// counts as not held.
bool LockIsHeld(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  // Closing the descriptor also drops a lock that the attempt just took, so asking leaves the file
  // as it was.
  close(fd);
  return held;
}

class RunFiles : public ::testing::Test {
 protected:
  SharedDirectory Open() { return OpenRootSharedDirectory(dir_); }
  // A file made by a run that then was killed: it never removed it.
  std::string Killed() {
    // The name is chosen in the child, so the pipe carries the path back to the parent.
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      auto* file = new RunFile;  // never destroyed: the run is killed
      const bool made = file->Create(OpenRootSharedDirectory(dir_), "fileopts", kSecret);
      const std::string path = made ? file->Path() : "";
      // After a failed creation the path is empty: nothing is sent and the exit status 1 tells the
      // parent.
      if (write(ends[1], path.data(), path.size()) < 0) _exit(2);
      _exit(made ? 0 : 1);
    }
    // With its own write end open the parent would wait forever in read if the child ended without
    // writing; once it is closed, read returns 0 at that point.
    close(ends[1]);
    char path[4096] = {};
    const ssize_t n = read(ends[0], path, sizeof path - 1);
    close(ends[0]);
    int status = 0;
    // Waiting does more than collect the status: once the child has ended, its descriptors are
    // closed and its lock is gone, so a sweep by the caller finds a dead file.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return std::string(path, n > 0 ? static_cast<std::size_t>(n) : 0);
  }

  TempDir place_;
  // Only the path is set here, from the member declared above it. The directory itself appears
  // with the first successful open.
  std::string dir_ = place_.File("Tolvane");
  test_support::CapturedLog log_;
};

TEST_F(RunFiles, AFileIsPrivateLockedWhileItLivesAndGoesWithIt) {
  std::string path;
  {
    // The inner scope ends the object's life before the last check, which expects the name to be
    // gone.
    RunFile file;
    ASSERT_TRUE(file.Create(Open(), "fileopts", kSecret)) << std::strerror(errno);
    path = file.Path();
    ASSERT_EQ(path.rfind(dir_ + "/fileopts", 0), 0u) << path;
    // The name is the directory, one slash, the 8 characters of "fileopts" and 6 characters that
    // make it unique.
    EXPECT_EQ(path.size(), dir_.size() + 1 + 8 + 6);
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(Text(path), kSecret);
    EXPECT_TRUE(LockIsHeld(path));
    // The sweep of another run leaves a live run's file.
    RemoveDeadRunFiles(dir_, "fileopts");
    EXPECT_EQ(Text(path), kSecret);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST_F(RunFiles, WhatKilledRunsLeftGoesAtTheNextStartAndNothingElse) {
  const std::string dead = Killed();
  ASSERT_FALSE(dead.empty());
  ASSERT_EQ(Text(dead), kSecret);
  RunFile live;
  ASSERT_TRUE(live.Create(Open(), "fileopts", kSecret));
  // Near misses of the swept pattern: five and seven characters after the prefix instead of six, a
  // name without the prefix, and one with six characters of which the first is a dot.
  for (const char* name : {"fileoptsABCDE", "fileoptsABCDEFG", "other", "fileopts.ABCDE"}) {
    test_support::WriteFileText(dir_ + "/" + name, "not ours");
  }
  test_support::WriteFileText(place_.File("target"), "a file of the user's");
  // This name has the right form, so only its being a link keeps it. Both the link and its target
  // must survive.
  ASSERT_EQ(symlink(place_.File("target").c_str(), (dir_ + "/fileoptsLINK00").c_str()), 0);
  RemoveDeadRunFiles(dir_, "fileopts");
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_EQ(Text(live.Path()), kSecret);
  for (const char* name :
       {"fileoptsABCDE", "fileoptsABCDEFG", "other", "fileopts.ABCDE", "fileoptsLINK00"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ + "/" + name))) << name;
  }
  EXPECT_EQ(Text(place_.File("target")), "a file of the user's");
  EXPECT_NE(log_.Text().find("Removed " + dead + ", left by a run that ended early"),
            std::string::npos)
      << log_.Text();
}

TEST_F(RunFiles, TheSweepNeitherMakesNorEntersADirectoryItCannotTrust) {
  // The directory does not exist yet. A sweep has nothing to do then and must not create it,
  // unlike an open for a new file.
  RemoveDeadRunFiles(dir_, "fileopts");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_)));
  const std::string dead = Killed();
  // The file inside would be swept if the directory were fit; with write permission for all,
  // neither the sweep nor a new file may use it.
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  RemoveDeadRunFiles(dir_, "fileopts");
  EXPECT_TRUE(fs::exists(dead));
  RunFile file;
  EXPECT_FALSE(file.Create(Open(), "fileopts", kSecret));
  EXPECT_TRUE(file.Path().empty());
}

// Another run may sweep at any moment: at every system call of the making, a file at a
// swept name is whole and its lock is held.
TEST_F(RunFiles, AFileAppearsOnlyWrittenAndLocked) {
  // The check below lists the directory from the first stop on, and directory_iterator throws when
  // it is missing, so it is made before the stepping begins.
  ASSERT_TRUE(Open().fd);
  int seen = 0;
  int bad = 0;
  const test_support::SteppedRun run = test_support::StepEverySystemCall(
      [&] {
        auto* file = new RunFile;  // kept: the file must still be there at the end
        return file->Create(OpenRootSharedDirectory(dir_), "fileopts", kSecret) ? 0 : 1;
      },
      [&] {
        // Every entry is examined whatever its name, so a temporary name used on the way would be
        // counted too.
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
          ++seen;
          if (!LockIsHeld(entry.path()) || Text(entry.path()) != kSecret) ++bad;
        }
      });
  if (!run.traced) GTEST_SKIP() << "this process may not trace its children here";
  ASSERT_EQ(run.status, 0);
  EXPECT_GT(run.stops, 0);
  // Without at least one sighting, a count of zero bad files would prove nothing.
  EXPECT_GT(seen, 0);
  EXPECT_EQ(bad, 0);
  // Its run is gone: the sweep takes it for dead.
  RemoveDeadRunFiles(dir_, "fileopts");
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
