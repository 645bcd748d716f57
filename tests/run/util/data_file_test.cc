// Data files: members of the resource archive, else of the package bundle (a zip, an ELF
// program carrying one, or a shell script with the archive appended and its MD5 in the
// header), copied into a directory; a shared directory gets a private subdirectory.
#include "run/util/data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/crypto/md5.h"
#include "run/errors/installer_error.h"
#include "run/options/setup_options.h"
#include "run/util/temp_file_list.h"
#include "support/captured_log.h"
#include "support/full_disk.h"
#include "support/raised_message.h"
#include "support/run_reset.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace {

using test_support::RaisedMessage;
using test_support::ReadFileText;
using test_support::TempDir;
using test_support::WriteFileText;

// Drives the extraction of data files from the program's own archive and from bundles built in
// memory. The fixture writes each bundle to a file, names it in the global options and extracts
// into a separate output directory, so a test compares the copy with the bytes it packed. Script
// bundles get their digest from the MD5 helper, which lets a test put a right, wrong or
// differently written one in the header. Failures are compared by exception type and exact
// message, since a missing name, a damaged bundle and a failed write must stay distinguishable.
std::string Md5Hex(const std::string& data) {
  Md5Context context;
  Md5Init(context);
  Md5Update(context, data.data(), data.size());
  std::uint8_t digest[16];
  Md5Final(context, digest);
  char text[33];
  // Each call writes two digits and a terminator that the next call overwrites; the last starts at
  // offset 30 and ends the text at 32, the final place in the array.
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return text;
}

std::string Upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A bundle in script form: the header block, an installer part, the archive.
std::string ScriptBundle(const std::string& archive, const std::string& digest,
                         const std::string& sizeLine = "") {
  // These lines are 23 bytes long, so the header says INSTALLER_SIZE=23 and the archive starts at
  // 4096 + 23 = 4119.
  const std::string installer = "echo installing\nexit 0\n";
  // A given sizeLine replaces the whole size assignment, which lets a case claim a size that does
  // not match the installer.
  std::string header =
      "#!/bin/bash\n" +
      (sizeLine.empty() ? "let INSTALLER_SIZE=" + std::to_string(installer.size()) : sizeLine) +
      "\nlet INSTALLER_DATA_SIZE=" + std::to_string(archive.size()) + "\nINSTALLER_DATA_MD5=\"" +
      digest + "\"\n";
  // Pads the header with zero bytes to exactly one 4096-byte block, from whose end the installer
  // and archive are counted.
  header.resize(4096, '\0');
  return header + installer + archive;
}

class DataFiles : public ::testing::Test {
 protected:
  // A bundle file holding `bytes`, given as --packages-bundle.
  std::string UseBundle(const std::string& bytes) {
    // A new number for each bundle gives it a path of its own; a reused path could inherit the
    // digest check that an earlier bundle passed.
    const std::string path = dir_.File("bundle" + std::to_string(++bundles_));
    WriteFileText(path, bytes);
    Options().packagesBundle = path;
    return path;
  }
  // Without a target the copy keeps the member's name.
  std::string Extract(const char* name, const char* target = nullptr) {
    return ExtractResourceFile(out_.path(), name, target);
  }

  test_support::FreshRun run_;
  TempDir dir_;
  TempDir out_;
  int bundles_ = 0;
  // Bundles are at least one header block long.
  const std::string archive_ = test_support::BuildZip({{"kernels.lst", "5.14.0\r\n6.1.0\r\n", 8},
                                                       {"padding", std::string(5000, 'p'), 0}})
                                   .bytes;
};

TEST_F(DataFiles, ArchiveMembersAreCopiedUnderTheirOwnOrTheGivenName) {
  const std::string path = Extract("def_config");
  EXPECT_EQ(path, out_.File("def_config"));
  // The carriage return is part of the expected text, so line ends must come through the copy
  // unchanged.
  EXPECT_EQ(ReadFileText(path).rfind("vzlinux.file=/etc/vzlinux-release\r\n", 0), 0u);
  EXPECT_EQ(Extract("def_config", "table"), out_.File("table"));
  EXPECT_EQ(ReadFileText(out_.File("table")), ReadFileText(path));
  // An existing copy in a directory of our own is replaced.
  WriteFileText(out_.File("table"), std::string(100000, 'x'));
  // The filler is long so that a copy written over it without truncation would leave a tail of x
  // behind.
  Extract("def_config", "table");
  EXPECT_EQ(ReadFileText(out_.File("table")), ReadFileText(path));
}

TEST_F(DataFiles, ANameFoundNowhereIsANoResourceError) {
  test_support::CapturedLog log;
  // No bundle is set yet, so only the program's own archive is searched. The two steps below add a
  // readable bundle without the name and one that cannot be read as an archive; the error stays
  // the same.
  EXPECT_EQ(RaisedMessage<NoResourceError>([&] { Extract("missing.lst"); }),
            "Data file missing.lst is not found.");
  EXPECT_NE(log.Text().find(":Data file missing.lst is not found.\n"), std::string::npos);
  UseBundle(archive_);
  EXPECT_EQ(RaisedMessage<NoResourceError>([&] { Extract("missing.lst"); }),
            "Data file missing.lst is not found.");
  UseBundle(std::string(5000, 'j'));  // neither a zip archive nor a script
  EXPECT_EQ(RaisedMessage<NoResourceError>([&] { Extract("kernels.lst"); }),
            "Data file kernels.lst is not found.");
}

TEST_F(DataFiles, BundleMembersComeFromAZipOrAnElfProgramUndigested) {
  UseBundle(archive_);
  EXPECT_EQ(ReadFileText(Extract("kernels.lst")), "5.14.0\r\n6.1.0\r\n");
  UseBundle(test_support::WrapInElf(true, archive_, 64));
  // The separate target name keeps this copy apart from the one taken from the plain zip.
  EXPECT_EQ(ReadFileText(Extract("KERNELS.LST", "k")), "5.14.0\r\n6.1.0\r\n")
      << "lookups in the bundle ignore letter case";
}

TEST_F(DataFiles, AScriptBundleIsDigestedOncePerPath) {
  // The digest covers the archive alone, not the header or the installer part.
  const std::string digest = Md5Hex(archive_);
  std::string bytes = ScriptBundle(archive_, digest);
  const std::string path = UseBundle(bytes);
  EXPECT_EQ(ReadFileText(Extract("kernels.lst")), "5.14.0\r\n6.1.0\r\n");
  // A wrong digest in the header now goes unnoticed: the path passed before.
  bytes.replace(bytes.find(digest), digest.size(), std::string(32, '0'));
  // The file is rewritten in place because UseBundle would choose a new path, and the digest would
  // be checked again.
  WriteFileText(path, bytes);
  EXPECT_EQ(ReadFileText(Extract("kernels.lst")), "5.14.0\r\n6.1.0\r\n");
}

struct BadScriptCase {
  const char* name;
  // Builds the bundle from the fixture's archive, which does not exist yet when the table of cases
  // is made.
  std::function<std::string(const std::string& archive)> bytes;
  const char* message;  // "%p" stands for the bundle's path
};

class BadScriptBundle : public DataFiles, public ::testing::WithParamInterface<BadScriptCase> {};

TEST_P(BadScriptBundle, FailsWithItsMessage) {
  const std::string path = UseBundle(GetParam().bytes(archive_));
  std::string expected = GetParam().message;
  // Each pass searches from the start again, so the loop ends only because the inserted path holds
  // no "%p" itself.
  for (std::size_t at; (at = expected.find("%p")) != std::string::npos;) {
    expected.replace(at, 2, path);
  }
  // The expected type is FatalError: a script that cannot be used is not reported as a missing
  // name.
  EXPECT_EQ(RaisedMessage<FatalError>([&] { Extract("kernels.lst"); }), expected);
  EXPECT_FALSE(test_support::ReadFileText(out_.File("kernels.lst")).size()) << "nothing copied";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadScriptBundle,
    ::testing::Values(BadScriptCase{"NoDigest",
                                    [](const std::string& a) {
                                      std::string b = ScriptBundle(a, Md5Hex(a));
                                      // The name is 18 characters long and so is its replacement,
                                      // so the header block stays 4096 bytes and only the digest's
                                      // key is gone.
                                      b.replace(b.find("INSTALLER_DATA_MD5"), 18,
                                                "INSTALLER_DATA_SUM");
                                      return b;
                                    },
                                    "File %p has invalid content."},
                      BadScriptCase{"ZeroSize",
                                    [](const std::string& a) {
                                      // The digest is right here, so the zero size alone causes
                                      // the failure.
                                      return ScriptBundle(a, Md5Hex(a), "let INSTALLER_SIZE=0");
                                    },
                                    "File %p has invalid content."},
                      BadScriptCase{
                          "ShorterThanTheHeader",
                          [](const std::string&) { return std::string("#!/bin/bash\nexit 0\n"); },
                          "Read %p error."}),
    [](const auto& info) { return std::string(info.param.name); });

// The computed digest is written in lower case: an upper-case one in the header differs.
TEST_F(DataFiles, AnUpperCaseDigestIsAMismatchThatQuotesBothDigests) {
  const std::string digest = Md5Hex(archive_);
  const std::string path = UseBundle(ScriptBundle(archive_, Upper(digest)));
  EXPECT_EQ(RaisedMessage<FatalError>([&] { Extract("kernels.lst"); }),
            "File " + path + " has invalid content. MD5 is " + digest + " but must be " +
                Upper(digest) + ".");
}

TEST_F(DataFiles, ASharedDirectoryGetsAPrivateSubdirectoryAndLinksAreNotFollowed) {
  const std::string shared = dir_.File("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  // mkdir's mode is reduced by the umask, so chmod sets the world-writable, sticky mode that makes
  // the directory a shared one.
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string victim = dir_.File("victim");
  WriteFileText(victim, "keep me");
  // The link has the very name the copy would get; a write that followed it would overwrite the
  // victim.
  ASSERT_EQ(symlink(victim.c_str(), (shared + "/def_config").c_str()), 0);
  const std::string path = ExtractResourceFile(shared, "def_config", nullptr);
  EXPECT_EQ(path.rfind(shared + "/mvsetup-data.", 0), 0u) << path;
  EXPECT_EQ(ReadFileText(victim), "keep me");
  struct stat info {};
  // Cutting the path at its last slash leaves the private subdirectory, which must be open to its
  // owner only.
  ASSERT_EQ(stat(path.substr(0, path.rfind('/')).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(ExtractResourceFile(shared, "def_config", nullptr), path) << "one subdirectory";
  RunTempFiles().RemoveAll();
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "removed with the run's temporary files";
}

// A damaged bundle is named as damaged, not taken for a full disk: a flipped byte of a
// member's data, a member whose size claim runs past the archive.
TEST_F(DataFiles, ADamagedBundleIsSaidToBeDamaged) {
  std::string data(20000, '\0');
  unsigned seed = 1;
  // A fixed seed gives the same varied bytes on each run, and unsigned overflow wraps by
  // definition, so the sequence is well defined.
  for (char& c : data) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  test_support::ZipImage flipped = test_support::BuildZip({{"pkg.rpm", data, 8}});
  // Changes a single bit inside the stored data and leaves both headers intact.
  flipped.bytes[flipped.data[0] + 10] ^= 0x20;
  test_support::ZipImage claim = test_support::BuildZip({{"pkg.rpm", data, 0}});
  // These are the compressed and uncompressed size fields of the local header and of the central
  // directory entry. All four get the same claim, so the headers still agree with each other.
  for (const std::size_t at : {claim.localHeader[0] + 18, claim.localHeader[0] + 22,
                               claim.central + 20, claim.central + 24}) {
    // The fields are little-endian: 00 00 00 F0 reads as 0xF0000000, or 4026531840 bytes, where
    // the member has 20000.
    for (int i = 0; i < 4; ++i) claim.bytes[at + i] = i == 3 ? '\xF0' : '\0';
  }
  for (const std::string& bytes : {flipped.bytes, claim.bytes}) {
    const std::string path = UseBundle(bytes);
    EXPECT_EQ(RaisedMessage<FatalError>([&] { Extract("pkg.rpm"); }),
              "The package bundle \"" + path + "\" is damaged: pkg.rpm cannot be read.");
    EXPECT_NE(access(out_.File("pkg.rpm").c_str(), F_OK), 0) << "no part of a copy stays";
  }
}

// A write that fails still points at the free space.
TEST_F(DataFiles, AFullDiskIsStillSaidToBeOne) {
  UseBundle(archive_);
  // The exception is turned into its message inside the full-disk call, so what leaves that call
  // is a plain string to compare.
  EXPECT_EQ(test_support::OnAFullDisk(
                [&] { return RaisedMessage<FatalError>([&] { Extract("padding"); }); }),
            "Copy file error, please check free space on \"/var/tmp\" and root(/).");
}

TEST_F(DataFiles, UnusableDirectoriesAndNamesAreFatal) {
  // A missing output directory is an error; it is not created.
  EXPECT_EQ(RaisedMessage<FatalError>(
                [&] { ExtractResourceFile(dir_.File("none"), "def_config", nullptr); }),
            "Open temp dir " + dir_.File("none") + " error.");
  // A target that climbs out of the output directory is refused, and the message shows the joined
  // path.
  EXPECT_EQ(RaisedMessage<FatalError>([&] { Extract("def_config", "../escape"); }),
            "Create temp file " + out_.File("../escape") + " error.");
}

}  // namespace
