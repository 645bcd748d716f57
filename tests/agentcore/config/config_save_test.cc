// What a save leaves on disk: the modes and owners of the files, and the old file whole
// after a failure or a writer killed half-way.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ios>

#include "agentcore/config/config_parser.h"
#include "support/agent_home.h"

namespace {

constexpr uid_t kNobody = 65534;

unsigned ModeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void SaveString(const char* name, const std::string& key, const std::string& value) {
  const Osk::ConfigHandle config = Osk::LoadOskConfig(name);
  Osk::ConfigSetString(*config, key, value);
  Osk::ConfigSave(*config);
}

TEST(ConfigSave, NewFilesGetTheStreamModeAndFilesWithSecrets0600) {
  test_support::AgentHome home;
  test_support::ScopedUmask umask(0);
  SaveString("reg", "id", "1");
  SaveString("oauth", "client/secret", "s3cret");
  SaveString("http-proxy", "http-proxy", "http://u:p@proxy:3128");
  EXPECT_EQ(ModeOf(home.File("var/ostrel/reg.yml")), 0666u);
  EXPECT_EQ(ModeOf(home.File("var/ostrel/oauth.yml")), 0600u);
  EXPECT_EQ(ModeOf(home.File("var/ostrel/http-proxy.yaml")), 0600u);
  EXPECT_EQ(ModeOf(home.File("var/ostrel")), 0755u);
}

TEST(ConfigSave, AnExistingFileKeepsItsModeUnlessItHoldsASecret) {
  test_support::AgentHome home;
  home.Write("var/ostrel/reg.yml", "id: 0\n");
  home.Write("var/ostrel/oauth.yml", "client: {secret: old}\n");
  chmod(home.File("var/ostrel/reg.yml").c_str(), 0640);
  chmod(home.File("var/ostrel/oauth.yml").c_str(), 0644);
  SaveString("reg", "id", "1");
  SaveString("oauth", "client/secret", "new");
  EXPECT_EQ(ModeOf(home.File("var/ostrel/reg.yml")), 0640u);
  EXPECT_EQ(ModeOf(home.File("var/ostrel/oauth.yml")), 0600u);
  EXPECT_EQ(home.Read("var/ostrel/oauth.yml"), "client: {secret: new}");
}

TEST(ConfigSave, AnExistingFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  test_support::AgentHome home;
  for (const char* file : {"var/ostrel/reg.yml", "var/ostrel/oauth.yml"}) {
    home.Write(file, "id: 0\n");
    ASSERT_EQ(chown(home.File(file).c_str(), kNobody, kNobody), 0);
  }
  SaveString("reg", "id", "1");
  SaveString("oauth", "id", "1");
  for (const char* file : {"var/ostrel/reg.yml", "var/ostrel/oauth.yml"}) {
    struct stat info;
    ASSERT_EQ(stat(home.File(file).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobody) << file;
    EXPECT_EQ(info.st_gid, kNobody) << file;
    EXPECT_EQ(home.Read(file), "id: 1") << file;
  }
}

struct Planted {
  const char* document;
  const char* file;
  unsigned savedMode;  // the file's own mode under the umask 022
};

// A link planted at the name gives the save neither its target's mode nor its owner: the
// name becomes a file of the saving process with the file's own mode, and the target stays
// as it was.
TEST(ConfigSave, ALinkAtTheNameIsReplacedByAFileOfItsOwn) {
  const Planted planted[] = {{"reg", "var/ostrel/reg.yml", 0644},
                             {"oauth", "var/ostrel/oauth.yml", 0600}};
  for (const Planted& p : planted) {
    test_support::AgentHome home;
    test_support::ScopedUmask umask(022);
    home.Write("target", "id: theirs\n");
    const std::string target = home.File("target");
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    const uid_t owner = geteuid() == 0 ? kNobody : geteuid();
    if (geteuid() == 0) {
      ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);
    }
    std::filesystem::create_directories(home.File("var/ostrel"));
    ASSERT_EQ(symlink(target.c_str(), home.File(p.file).c_str()), 0);
    SaveString(p.document, "client/secret", "SENTINEL-SECRET");
    struct stat info {};
    ASSERT_EQ(lstat(home.File(p.file).c_str(), &info), 0) << p.file;
    EXPECT_TRUE(S_ISREG(info.st_mode)) << p.file;
    EXPECT_EQ(info.st_mode & 07777, p.savedMode) << p.file;
    EXPECT_EQ(info.st_uid, geteuid()) << p.file;
    EXPECT_EQ(info.st_gid, getegid()) << p.file;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666u);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(home.Read("target"), "id: theirs\n");
  }
}

// A link planted for the documents' directory is not followed: the save fails and the
// link's target gets nothing.
TEST(ConfigSave, ALinkForTheDirectoryIsNotFollowed) {
  test_support::AgentHome home;
  std::filesystem::create_directories(home.File("var"));
  std::filesystem::create_directories(home.File("elsewhere"));
  ASSERT_EQ(symlink(home.File("elsewhere").c_str(), home.File("var/ostrel").c_str()), 0);
  const Osk::ConfigHandle config = Osk::LoadOskConfig("oauth");
  Osk::ConfigSetString(*config, "client/secret", "SENTINEL-SECRET");
  EXPECT_THROW(Osk::ConfigSave(*config), std::ios_base::failure);
  EXPECT_TRUE(std::filesystem::is_empty(home.File("elsewhere")));
}

// Runs the call in a child process once `prepare` has changed the child's limits (false:
// it could not): 0 when the call threw std::ios_base::failure, 1 when it returned, 2 for
// anything else, 3 when the preparation failed.
int StatusOfChild(const std::function<bool()>& prepare, const std::function<void()>& call) {
  const pid_t child = fork();
  if (child == 0) {
    if (!prepare()) _exit(3);
    try {
      call();
    } catch (const std::ios_base::failure&) {
      _exit(0);
    } catch (...) {
      _exit(2);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An unprivileged user when this process is root, for whom no permission bit stops a write.
bool Unprivileged() {
  return geteuid() != 0 ||
         (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0);
}

bool FileSizeLimit4096() {
  const rlimit small{4096, 4096};
  return setrlimit(RLIMIT_FSIZE, &small) == 0;
}

TEST(ConfigSave, AFailedSaveThrowsTheStreamFailureAndLeavesTheOldFile) {
  test_support::AgentHome home;
  home.Write("var/ostrel/reg.yml", "id: old\n");
  const Osk::ConfigHandle config = Osk::LoadOskConfig("reg");
  Osk::ConfigSetString(*config, "id", "new");
  chmod(home.path().c_str(), 0755);
  chmod(home.File("var/ostrel").c_str(), 0555);
  EXPECT_EQ(StatusOfChild(Unprivileged, [&] { Osk::ConfigSave(*config); }), 0);
  chmod(home.File("var/ostrel").c_str(), 0755);
  EXPECT_EQ(home.Read("var/ostrel/reg.yml"), "id: old\n");
  // The temporary name taken by what cannot be removed: no rename happens.
  home.Write("var/ostrel/reg.yml.tmp/keep", "x");
  EXPECT_THROW(Osk::ConfigSave(*config), std::ios_base::failure);
  EXPECT_EQ(home.Read("var/ostrel/reg.yml"), "id: old\n");
}

TEST(ConfigSave, DirectoriesThatCannotBeMadeThrowTheStreamFailure) {
  test_support::AgentHome home;
  home.Write("var", "a file where a directory belongs");
  const Osk::ConfigHandle config = Osk::LoadOskConfig("reg");
  Osk::ConfigSetString(*config, "id", "new");
  EXPECT_THROW(Osk::ConfigSave(*config), std::ios_base::failure);
  EXPECT_EQ(home.Read("var"), "a file where a directory belongs");
}

std::string Uniform(int keys, const std::string& value) {
  std::string text;
  for (int i = 0; i < keys; ++i) text += "k" + std::to_string(i) + ": " + value + "\n";
  return text;
}

// A document of many keys that all hold one value, so that a torn file shows as a short or
// a mixed one.
Osk::ConfigHandle UniformDocument(const std::string& value) {
  Osk::ConfigHandle config = Osk::LoadOskConfig("reg");
  for (int i = 0; i < 2000; ++i) Osk::ConfigSetString(*config, "k" + std::to_string(i), value);
  return config;
}

// The value every key of the saved file holds; "" when the file is torn. A save writes no
// line end after the last value.
std::string UniformValue(const test_support::AgentHome& home) {
  const std::string text = home.Read("var/ostrel/reg.yml");
  for (const char* value : {"old", "even", "odd"}) {
    const std::string whole = Uniform(2000, value);
    if (text == whole || text + "\n" == whole) return value;
  }
  return "";
}

// A write that fails half-way (here at the file-size limit, as on a full disk) leaves the
// old file and no temporary file.
TEST(ConfigSave, AWriteThatFailsHalfWayLeavesTheOldFile) {
  test_support::AgentHome home;
  home.Write("var/ostrel/reg.yml", Uniform(2000, "old"));
  const Osk::ConfigHandle config = UniformDocument("new");
  EXPECT_EQ(StatusOfChild(FileSizeLimit4096, [&] { Osk::ConfigSave(*config); }), 0);
  EXPECT_EQ(UniformValue(home), "old");
  EXPECT_EQ(access(home.File("var/ostrel/reg.yml.tmp").c_str(), F_OK), -1);
}

// Writers that save two documents in turn are killed at moments that move through the
// save; every kill leaves a whole file. Rounds that caught the writer between the creation
// and the rename of its temporary file find that file left behind.
TEST(ConfigSave, AWriterKilledDuringTheSaveLeavesTheOldOrTheNewFile) {
  test_support::AgentHome home;
  home.Write("var/ostrel/reg.yml", Uniform(2000, "old"));
  const Osk::ConfigHandle even = UniformDocument("even");
  const Osk::ConfigHandle odd = UniformDocument("odd");
  int caughtInTheWrite = 0;
  for (int round = 0; round < 40; ++round) {
    const pid_t writer = fork();
    if (writer == 0) {
      for (;;) {
        Osk::ConfigSave(*even);
        Osk::ConfigSave(*odd);
      }
    }
    usleep(static_cast<useconds_t>(2000 + 997 * round % 9000));
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    if (access(home.File("var/ostrel/reg.yml.tmp").c_str(), F_OK) == 0) ++caughtInTheWrite;
    EXPECT_NE(UniformValue(home), "") << "round " << round;
  }
  RecordProperty("caught_in_the_write", caughtInTheWrite);
  Osk::ConfigSave(*even);
  EXPECT_EQ(UniformValue(home), "even");
  EXPECT_EQ(access(home.File("var/ostrel/reg.yml.tmp").c_str(), F_OK), -1);
}

}  // namespace
