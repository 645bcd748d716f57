// The package container as built: what it prints however it is started, that it needs
// only the C library, that its ".zip" section is not loaded, and that its archive holds
// the package set with the right member methods, readable by unzip and by our reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "files/zip/zip_file.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace fs = std::filesystem;

namespace {

using namespace test_support;  // the zip builder

const fs::path kContainer = MV_CONTAINER_PATH;
const fs::path kPayload = MV_PAYLOAD_DIR_USED;

// A file that cannot be opened gives an empty string and no error, so a caller has to notice that
// by size or content.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The status is the raw value from waitpid, to be read with WIFEXITED and WEXITSTATUS. It stays -1
// when no pipe could be made.
struct RunResult {
  int status = -1;
  std::string out;
};

// Runs `program` from `cwd` with exactly `argv` (which may be empty) and collects stdout.
RunResult RunProgram(const fs::path& cwd, const std::string& program,
                     std::vector<std::string> argv) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    close(pipefd[1]);
    // The pointers refer to the strings' own buffers, and exec needs a null pointer at the end.
    // With an empty argv that terminator is the whole array, so the program starts without even a
    // name.
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // 126 and 127 mark a failed start, apart from the 0 and 1 that the container itself is
    // expected to return.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(program.c_str(), args.data());
    _exit(127);
  }
  // While the parent kept its write end open, the read loop below would never see end of file.
  close(pipefd[1]);
  RunResult r;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buffer, sizeof buffer)) > 0) r.out.append(buffer, n);
  close(pipefd[0]);
  waitpid(pid, &r.status, 0);
  return r;
}

std::string Expected(const std::string& name) {
  return "This is container for RPMs set.\nRun \"unzip " + name +
         "\" if you want to extract the packages.\n";
}

struct StartCase {
  const char* label;
  const char* argv0;  // as given; "@" is replaced by the container's absolute path
  const char* cwd;    // "bin": the container's directory, "up": its parent, "tmp": a temp dir
  std::vector<std::string> args;
  const char* printed;  // the name expected in the second line ("@" as above; null: none)
};

class Start : public ::testing::TestWithParam<StartCase> {};

TEST_P(Start, PrintsItsTwoLinesWithItsOwnNameAndExitsZero) {
  const StartCase& c = GetParam();
  TempDir tmp;
  // The link has another name than the container, so the output shows whether the program prints
  // the name it was started by or the file behind it.
  fs::create_symlink(kContainer, fs::path(tmp.path()) / "bundle-link");
  const std::map<std::string, fs::path> dirs = {{"bin", kContainer.parent_path()},
                                                {"up", kContainer.parent_path().parent_path()},
                                                {"tmp", fs::path(tmp.path())}};
  auto expand = [](const char* s) { return std::string(s) == "@" ? kContainer.string() : s; };
  std::string program = c.argv0 ? expand(c.argv0) : kContainer.string();
  std::vector<std::string> argv;
  if (c.argv0) argv.push_back(expand(c.argv0));
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  // Only the path given to execv is made absolute. argv[0], filled in above, keeps its relative
  // form, and that form is what the program has to print.
  if (program[0] != '/') program = (dirs.at(c.cwd) / program).string();
  RunResult r = RunProgram(dirs.at(c.cwd), program, argv);
  ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  if (c.printed) {
    EXPECT_EQ(r.out, Expected(expand(c.printed)));
  } else {
    // Linux passes "" as the name of a program started without one; older kernels pass
    // nothing, and the program then names its own file.
    EXPECT_TRUE(r.out == Expected("") || r.out == Expected("mvpayload_agent")) << r.out;
  }
}

// The case with arguments passes options, an empty string and a word, and expects the same two
// lines and exit status as without them. The second case needs the container to lie in a directory
// named "container".
INSTANTIATE_TEST_SUITE_P(
    Container, Start,
    ::testing::Values(
        StartCase{"RelativeFromItsDirectory", "./mvpayload_agent", "bin", {}, "./mvpayload_agent"},
        StartCase{"RelativeFromAbove",
                  "container/mvpayload_agent",
                  "up",
                  {},
                  "container/mvpayload_agent"},
        StartCase{"ThroughSymlinkUnresolved", "./bundle-link", "tmp", {}, "./bundle-link"},
        StartCase{"AbsoluteWithArguments", "@", "tmp", {"--help", "-x", "", "unzip"}, "@"},
        StartCase{"NoArgumentVector", nullptr, "tmp", {}, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// Lines that cannot be written (standard output on a full device, or closed) are a failure.
TEST(Container, ExitsOneWhenItsLinesCannotBeWritten) {
  // /dev/full can be opened, but each write to it fails for lack of space. The null entry stands
  // for closing descriptor 1, so that there is nothing to write to.
  for (const char* target :
       {static_cast<const char*>("/dev/full"), static_cast<const char*>(nullptr)}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (target != nullptr) {
        const int fd = open(target, O_WRONLY);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
      } else {
        close(1);
      }
      execl(kContainer.c_str(), kContainer.c_str(), static_cast<char*>(nullptr));
      // 127, like the 126 above, differs from the 1 expected below, so a failed start cannot pass
      // for the container's own failure.
      _exit(127);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << (target != nullptr ? target : "closed");
  }
}

// Runs the command through the shell and collects its standard output. The status is the raw value
// from pclose and is not written when popen fails, so callers set it to -1 beforehand.
std::string Command(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  *status = pclose(p);
  return out;
}

TEST(Container, NeedsOnlyTheCLibrary) {
  int status = -1;
  const std::string out = Command("readelf -d '" + kContainer.string() + "'", &status);
  ASSERT_EQ(status, 0);
  std::istringstream lines(out);
  std::vector<std::string> needed;
  for (std::string line; std::getline(lines, line);) {
    // Keeps the text from the bracket on: a line that ends in "Shared library: [libc.so.6]" gives
    // "[libc.so.6]".
    if (line.find("(NEEDED)") != std::string::npos) needed.push_back(line.substr(line.find('[')));
  }
  // Comparing the whole list also rules out a dependency on the shared C++ runtime.
  EXPECT_EQ(needed, std::vector<std::string>{"[libc.so.6]"});
}

// Reads the ELF64 section headers directly: ".zip" exists and is not allocated.
TEST(Container, ZipSectionIsNotLoaded) {
  const std::string elf = ReadFile(kContainer);
  // An ELF64 file header takes 64 bytes, and the fixed offsets read below lie inside it.
  ASSERT_GT(elf.size(), 64u);
  // memcpy is used because an offset in the file need not be aligned for the wider type. The bytes
  // are taken in the order of the machine that runs the test.
  auto u16 = [&](std::size_t p) {
    std::uint16_t v;
    std::memcpy(&v, &elf[p], 2);
    return v;
  };
  auto u64 = [&](std::size_t p) {
    std::uint64_t v;
    std::memcpy(&v, &elf[p], 8);
    return v;
  };
  auto u32 = [&](std::size_t p) {
    std::uint32_t v;
    std::memcpy(&v, &elf[p], 4);
    return v;
  };
  ASSERT_EQ(elf[4], 2);  // 64-bit
  // In the ELF64 header, 0x28 holds the file offset of the section headers, 0x3C their number and
  // 0x3E the index of the section that contains the section names.
  const std::uint64_t shoff = u64(0x28);
  const std::uint16_t shnum = u16(0x3C), shstrndx = u16(0x3E);
  // Section headers are 64 bytes each, and 0x18 within one is the section's file offset, so this
  // is where the names begin.
  const std::uint64_t strings = u64(shoff + shstrndx * 64 + 0x18);
  int found = 0;
  for (std::uint16_t i = 0; i < shnum; ++i) {
    const std::size_t h = shoff + i * 64;
    // The first field of a section header is the offset of its name among those names, which end
    // in a zero byte.
    if (std::strcmp(&elf[strings + u32(h)], ".zip") != 0) continue;
    ++found;
    const std::uint64_t flags = u64(h + 8);
    EXPECT_EQ(flags & 0x2, 0u) << "SHF_ALLOC set";
    // 0x18 is the section's offset and 0x20 its size, so the section has to end within the file.
    EXPECT_EQ(u64(h + 0x18) + u64(h + 0x20) <= elf.size(), true);
  }
  EXPECT_EQ(found, 1);
}

// 16 names at the top level and three for each of 28 languages, the directory and its two files,
// make 100 members. "en", which the locales file lists first, has no directory.
std::set<std::string> ExpectedMembers() {
  std::set<std::string> names = {"KeepAndMendAgent-26.11.43601-1.x86_64.rpm",
                                 "KeepAndMendBootableComponents-26.11.43601-1.x86_64.rpm",
                                 "PcsPlugin-26.11.43601-1.x86_64.rpm",
                                 "ProxmoxPlugin-26.11.43601-1.x86_64.rpm",
                                 "MySQLPlugin-26.11.43601-1.x86_64.rpm",
                                 "OraclePlugin-26.11.43601-1.x86_64.rpm",
                                 "fsguard-1.1-1602.noarch.rpm",
                                 "blkshot26_modules-0.8.78-1.noarch.rpm",
                                 "dkms-3.10.17.1-99.noarch.rpm",
                                 "dkms20-2.0.21-1.noarch.rpm",
                                 "fsguard.lst",
                                 "blkshot26_modules.lst",
                                 "Vers.ion",
                                 "locales",
                                 "resource.xml",
                                 "mvsetup_Kestrum.msg"};
  for (const char* lang :
       {"bn", "bg", "cs", "da", "de",    "es", "fr", "ko", "id", "it", "hi", "hu", "ms", "nl",
        "ja", "nb", "pl", "pt", "pt_BR", "ru", "fi", "sr", "sv", "th", "tr", "vi", "zh", "zh_TW"}) {
    names.insert(std::string(lang) + "/");
    names.insert(std::string(lang) + "/resource.xml");
    names.insert(std::string(lang) + "/mvsetup_Kestrum.msg");
  }
  return names;
}

// zipinfo lines: permissions, version, system, size, type, method, date, time, name.
TEST(Container, UnzipListsThePackageSetWithTheRightMethods) {
  int status = -1;
  const std::string out = Command("zipinfo '" + kContainer.string() + "' 2>/dev/null", &status);
  // unzip warns about the program bytes in front of the archive and exits 1.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_LE(WEXITSTATUS(status), 1);
  std::map<std::string, std::string> methods;
  std::map<std::string, std::uint64_t> sizes;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream f(line);
    std::string perm, ver, sys, size, type, method, date, time, name;
    // A line with fewer than nine fields is no member. zipinfo's summary line about file size and
    // number of entries can have nine words, so the next check also asks for a first field of ten
    // characters, such as "-rw-r--r--".
    if (!(f >> perm >> ver >> sys >> size >> type >> method >> date >> time >> name)) continue;
    if (perm.size() != 10) continue;
    methods[name] = method;
    sizes[name] = std::stoull(size);
  }
  std::set<std::string> listed;
  for (const auto& [name, method] : methods) listed.insert(name);
  EXPECT_EQ(listed, ExpectedMembers());
  for (const auto& [name, method] : methods) {
    const bool module = name.rfind("fsguard-", 0) == 0 || name.rfind("blkshot26_modules-", 0) == 0;
    // The packages of the two modules are stored uncompressed, and so are members of size 0, which
    // include the directories. Everything else must be deflated.
    const bool stored = module || sizes[name] == 0;
    // zipinfo prints "stor" for stored members and "defN" or similar for deflated ones. The fourth
    // letter tells the compression level, so only three are compared.
    EXPECT_EQ(method.substr(0, 3), stored ? "sto" : "def") << name << " " << method;
  }
  // The text must match exactly, without a line break at the end. Its order is "en" followed by
  // the languages in the order used in ExpectedMembers.
  EXPECT_EQ(ReadFile(kPayload / "locales"),
            "en,bn,bg,cs,da,de,es,fr,ko,id,it,hi,hu,ms,nl,ja,nb,pl,pt,pt_BR,ru,fi,sr,sv,th,tr,"
            "vi,zh,zh_TW");
}

TEST(Container, OurReaderReadsEveryMemberAsInThePayloadDirectory) {
  // The reader is given the whole executable and has to find the archive behind the program bytes
  // by itself.
  std::unique_ptr<si_dir> zip = OpenZipDir(ByteFile::Make(ReadFile(kContainer)));
  ASSERT_TRUE(zip);
  std::unique_ptr<i_dir::iterator> it(zip->GetIterator());
  ASSERT_TRUE(it);
  std::size_t files = 0;
  // The iterator shows its end by failing, so the loop alone cannot tell the end from an error.
  // The code checked after it makes that distinction.
  for (; !it->Failed(); it->Next()) {
    const std::string name = Narrow(it->GetName());
    // Names of directories end in a slash. They have no content to compare, so only their
    // counterpart in the payload directory is looked for.
    if (name.back() == '/') {
      EXPECT_TRUE(fs::is_directory(kPayload / name)) << name;
      continue;
    }
    std::unique_ptr<si_file> member(zip->OpenI(it.get(), true));
    ASSERT_TRUE(member) << name;
    EXPECT_EQ(ReadAll(*member), ReadFile(kPayload / name)) << name;
    // Asked after reading, because an error while unpacking shows only once the data has been
    // read.
    EXPECT_FALSE(member->Failed()) << name;
    ++files;
  }
  EXPECT_EQ(it->LastError().Code(), 0x40002u);
  // The 28 language directories are members but not files, which leaves 100 - 28 = 72.
  EXPECT_EQ(files, ExpectedMembers().size() - 28);
}

}  // namespace
