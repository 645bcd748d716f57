// The uninstall record: the bytes of a fresh record, the merge into an earlier one (a table of
// upgrades), the split that takes packages out, and a writer killed half-way.
#include "engine/uninstall/uninstall_xml.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine_test_util.h"
#include "engine/fake_engine.h"
#include "run/errors/installer_error.h"
#include "support/captured_log.h"
#include "support/raised_message.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine_test::FakePackage;
using engine_test::RecordingMethod;
using test_support::ReadFileText;
using test_support::WriteFileText;

// What a test states about one fake package. The needs become dependency elements of the record;
// the obsoletes name packages that a merge takes out of the earlier record.
struct PackageFields {
  std::string name;
  std::string version;
  std::string release;
  std::vector<std::string> needs;
  std::vector<std::string> obsoletes;
};

// A committed transaction of fake packages and custom files in a temporary uninstall
// directory.
class Record : public ::testing::Test {
 protected:
  // Registers the package in the pool, where names are looked up, and in the transaction, which is
  // what gets saved. A test that calls this for two packages also sets their order in the
  // transaction.
  void Package(const PackageFields& fields) {
    auto* package = new FakePackage(fields.name, fields.needs);
    package->version = fields.version;
    package->release = fields.release;
    package->obsoletes = fields.obsoletes;
    pool_->packages.push_back(package);
    transaction_.AddPackage(package);
  }
  // Adds the uninstaller and the record itself as custom files, so the record lists its own file
  // among those to delete. The merge tests don't call this, so their custom files can come just
  // from the earlier record.
  void Files() {
    for (const char* name : {"uninstall", "uninstall.xml"}) {
      transaction_.AddCustomFile(std::make_unique<CustomFile>(dir_.path().c_str(), name));
    }
  }
  std::string File() const { return ReadFileText(dir_.File("uninstall.xml")); }
  std::string Dir() const { return dir_.path(); }

  test_support::TempDir dir_;
  std::shared_ptr<PackageManager> pool_ = std::make_shared<PackageManager>();
  // Must follow pool_, which its initializer reads. No package is really installed, since the
  // method is a recording fake.
  InstallTransaction transaction_{pool_, std::make_shared<RecordingMethod>(), 0};
  test_support::CapturedLog log_;
};

// The exact start of a written record: byte order mark, declaration and a CRLF line end. Tests
// compare whole files, so a change in any of these bytes fails them.
constexpr const char* kHead = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";

// Takes the version before the release but writes the release first, as the attributes come out in
// the order name, release, version. Element("dkms", "3", "99") gives release="99" version="3". It
// covers packages without dependencies, which are written as a single closed element.
std::string Element(const std::string& name, const std::string& version,
                    const std::string& release) {
  return "\t<package name=\"" + name + "\" release=\"" + release + "\" version=\"" + version +
         "\" />\r\n";
}

TEST_F(Record, AFreshRecordHoldsThePackagesDependentsFirstAndTheCustomFiles) {
  // The requirement is added before the package that needs it, yet is expected behind it in the
  // record. The dependency /bin/sh matches no package of the test and is still written, so
  // dependencies are copied as stated and not looked up first.
  Package({"dkms", "3.10", "99", {}, {}});
  Package({"KeepAndMendAgent", "26.11.43601", "1", {"dkms", "/bin/sh"}, {}});
  Files();
  // Adds a registry entry and then clears the entries, to show that the saved record holds just
  // packages and custom files afterwards.
  RegistryEntryList entries;
  AddRegistryEntry(entries, *engine_test::Xml("<reg-value><root>CURRENT_USER</root>"
                                              "<key>K</key></reg-value>"));
  transaction_.AddPackageSet(PackageList(false), entries);
  ClearRegistryEntries(transaction_.RegistryEntries());  // what a commit leaves
  SaveUninstallXml(Dir(), transaction_);
  EXPECT_EQ(File(), std::string(kHead) +
                        "<install-transaction>\r\n"
                        "\t<package name=\"KeepAndMendAgent\" release=\"1\" "
                        "version=\"26.11.43601\">\r\n"
                        "\t\t<dependency name=\"dkms\" />\r\n"
                        "\t\t<dependency name=\"/bin/sh\" />\r\n"
                        "\t</package>\r\n" +
                        Element("dkms", "3.10", "99") + "\t<custom-file dir=\"" + Dir() +
                        "\" name=\"uninstall\" />\r\n"
                        "\t<custom-file dir=\"" +
                        Dir() +
                        "\" name=\"uninstall.xml\" />\r\n"
                        "</install-transaction>\r\n");
  // The umask can be read only by setting it, so umask(022) returns the mask that was in force
  // while the file was written. With an old mask of 022 the expected mode is 0644, with 077 it is
  // 0600. The mode must thus be that of a plain new file, not the tighter one of a private
  // temporary file.
  EXPECT_EQ(fs::status(Dir() + "/uninstall.xml").permissions() & fs::perms::mask,
            fs::perms(0644) & ~fs::perms(umask(022) & 0777));
  umask(022);
  // The temporary name must be gone once the save has succeeded.
  EXPECT_FALSE(fs::exists(Dir() + "/uninstall.xml.tmp"));
}

// One upgrade: an earlier record and a new installation go in, the exact children of the merged
// record come out.
struct MergeCase {
  // Becomes the name of the test, so it may hold just letters, digits and underscores and must be
  // unique in the table.
  const char* label;
  std::string old;                   // the earlier record's children ("" for no file)
  std::vector<PackageFields> fresh;  // this installation's packages
  std::string merged;                // the record's children afterwards
  std::vector<std::string> logs;     // lines the merge logs
};

// Adds just the parameter interface to Record. TestWithParam would bring in a second testing::Test
// base, as Record already derives from it.
class RecordMerge : public Record, public ::testing::WithParamInterface<MergeCase> {};

// Its directory differs from the temporary one of the fixture, so finding it in the result proves
// that it was carried over from the earlier record.
const std::string kCustom =
    "\t<custom-file dir=\"/usr/lib/Tolvane/KeepAndMend/uninstall\" "
    "name=\"uninstall\" />\r\n";

TEST_P(RecordMerge, MergesThisInstallationIntoTheEarlierRecord) {
  const MergeCase& c = GetParam();
  // Wraps the children in the same head and root that the writer produces, so the comparison below
  // shows nothing but the effect of the merge.
  WriteFileText(Dir() + "/uninstall.xml", std::string(kHead) + "<install-transaction>\r\n" + c.old +
                                              "</install-transaction>\r\n");
  for (const PackageFields& fields : c.fresh) Package(fields);
  SaveUninstallXml(Dir(), transaction_);
  EXPECT_EQ(File(), std::string(kHead) + "<install-transaction>\r\n" + c.merged +
                        "</install-transaction>\r\n");
  const std::string text = log_.Text();
  // Each line is looked for on its own, without regard to order or to other messages; an empty
  // list checks nothing.
  for (const std::string& line : c.logs)
    EXPECT_NE(text.find(line + "\n"), std::string::npos) << line;
}

// A package already recorded keeps its place: dkms goes from release 99 to 100 behind agent. New
// ones go in front, so plugin-b stands before plugin-a, which was added first. An obsoleted
// package takes its requirements along: old-lib goes with old-agent though no one names it, while
// keep stays. In the last case the custom file and the package share the name "agent", and only
// the element type tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordMerge,
    ::testing::Values(
        MergeCase{"SameVersionAgain",
                  Element("agent", "26.11", "1") + Element("dkms", "3", "99") + kCustom,
                  {{"agent", "26.11", "1", {}, {}}, {"dkms", "3", "99", {}, {}}},
                  Element("agent", "26.11", "1") + Element("dkms", "3", "99") + kCustom,
                  {"No packages were obsoleted by current transaction."}},
        MergeCase{"ReleaseChangesInPlace",
                  Element("agent", "26.11", "1") + Element("dkms", "3", "99") + kCustom,
                  {{"dkms", "3", "100", {}, {}}},
                  Element("agent", "26.11", "1") + Element("dkms", "3", "100") + kCustom,
                  {}},
        MergeCase{"NewPackagesInFront",
                  Element("agent", "26.11", "1") + kCustom,
                  {{"plugin-a", "1", "1", {}, {}}, {"plugin-b", "1", "1", {}, {}}},
                  Element("plugin-b", "1", "1") + Element("plugin-a", "1", "1") +
                      Element("agent", "26.11", "1") + kCustom,
                  {}},
        MergeCase{"ObsoletedWithWhatItRequires",
                  "\t<package name=\"old-agent\" release=\"1\" version=\"12\">\r\n"
                  "\t\t<dependency name=\"old-lib\" />\r\n\t</package>\r\n" +
                      Element("old-lib", "12", "1") + Element("keep", "1", "1") + kCustom,
                  {{"agent", "26.11", "1", {}, {"old-agent", "never-installed"}}},
                  Element("agent", "26.11", "1") + Element("keep", "1", "1") + kCustom,
                  {"Package old-agent was obsoleted, removing reference from uninstall.xml",
                   "Obsoleted package never-installed is not mentioned in uninstall.xml, "
                   "skipping."}},
        MergeCase{"AllObsoletedKeepsTheCustomFiles",
                  Element("old-agent", "12", "1") + kCustom,
                  {{"agent", "26.11", "1", {}, {"old-agent"}}},
                  Element("agent", "26.11", "1") + kCustom,
                  {}},
        MergeCase{
            "ACustomFileNamedLikeAPackageStays",
            "\t<custom-file dir=\"/opt\" name=\"agent\" />\r\n",
            {{"agent", "26.11", "2", {}, {}}},
            Element("agent", "26.11", "2") + "\t<custom-file dir=\"/opt\" name=\"agent\" />\r\n",
            {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Record, ACorruptRecordIsReplacedWhole) {
  // Cut in the middle of an attribute, so nothing of the old record can be used. The save must
  // still succeed, with a warning, or a damaged record would block further installations.
  WriteFileText(Dir() + "/uninstall.xml", "<install-transaction><package name=");
  Package({"agent", "26.11", "1", {}, {}});
  SaveUninstallXml(Dir(), transaction_);
  EXPECT_EQ(File(), std::string(kHead) + "<install-transaction>\r\n" +
                        Element("agent", "26.11", "1") + "</install-transaction>\r\n");
  EXPECT_NE(log_.Text().find(
                "SaveUninstallXml: failed to parse existing uninstall.xml, overwriting it.\n"),
            std::string::npos);
}

TEST_F(Record, ARecordThatCannotBeWrittenIsAnError) {
  Package({"agent", "26.11", "1", {}, {}});
  // The directory is not created by the save, so the write has to fail. The message is expected to
  // name the final file, not the temporary one.
  const std::string missing = Dir() + "/missing";
  EXPECT_EQ(
      test_support::RaisedMessage<FileError>([&] { SaveUninstallXml(missing, transaction_); }),
      "Cannot write output file: " + missing + "/uninstall.xml");
}

TEST_F(Record, TheSplitTakesThePackagesWithTheirRequirements) {
  // A needs B, so naming A alone below has to bring B along; C is unrelated and must stay.
  Package({"A", "1", "1", {"B"}, {}});
  Package({"B", "1", "1", {}, {}});
  Package({"C", "1", "1", {}, {}});
  Files();
  std::unique_ptr<XmlTag> record = transaction_.ToXml();
  PackageList taken(false);
  taken.packages = {pool_->FindByNameA("A")};
  // Moves elements instead of copying them: the record passed in shrinks by what the result
  // receives. From three packages and two custom files, A and B go out and three children remain.
  const std::unique_ptr<XmlTag> out = SplitTransactionXml(*record, taken, *pool_);
  ASSERT_EQ(out->Children.size(), 2u);
  EXPECT_EQ(out->Children[0]->GetAttributeA("name", ""), "A");
  EXPECT_EQ(out->Children[1]->GetAttributeA("name", ""), "B");
  ASSERT_EQ(record->Children.size(), 3u);
  EXPECT_EQ(record->Children[0]->GetAttributeA("name", ""), "C");
  EXPECT_EQ(record->Children[1]->Name, "custom-file");

  taken.packages = {pool_->FindByNameA("C")};
  // The second split works on the already shortened record. C leaves, and the two custom files are
  // left even though no package remains.
  EXPECT_EQ(SplitTransactionXml(*record, taken, *pool_)->Children.size(), 1u);
  EXPECT_EQ(record->Children.size(), 2u) << "the custom files stay with the record";
}

// A writer killed at any moment leaves the old record or the new one, never a part.
TEST(RecordWriter, AKilledWriterLeavesTheOldOrTheNewFile) {
  test_support::TempDir dir;
  std::unique_ptr<XmlTag> records[2];
  std::string bytes[2];
  // The two records differ only in the letter a or b in their names, so both files have the same
  // length and a mixture shows up only in a comparison of the bytes. The 3000 packages make the
  // file roughly 100 KB, which gives the kill a real chance to land during a write.
  for (int which = 0; which < 2; ++which) {
    records[which] = std::make_unique<XmlTag>("install-transaction");
    for (int i = 0; i < 3000; ++i) {
      auto* package = new XmlTag("package");
      const std::string number = std::to_string(i);
      package->SetAttribute("name", Common::String(u"package-") + (which ? u"b" : u"a") +
                                        Common::String(number.begin(), number.end()));
      records[which]->InsertChild(records[which]->Text.size(), package);
    }
    // A complete, undisturbed write supplies the reference bytes and also makes sure that a whole
    // file exists before the first round.
    WriteUninstallXml(dir.path(), *records[which]);
    bytes[which] = ReadFileText(dir.File("uninstall.xml"));
  }
  int seen[2] = {0, 0};
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child writes the two records in turn and never leaves the loop, so it can't fall
      // through into the rest of the test; only the signal ends it.
      for (int i = 0;; ++i) WriteUninstallXml(dir.path(), *records[i % 2]);
    }
    // Moves the moment of the kill from round to round, from 3 ms up to 3000 + 11 * 1700 = 21700
    // microseconds, so that it hits different points of the write.
    usleep(static_cast<useconds_t>(3000 + round * 1700));
    // SIGKILL can't be caught, so the child gets no chance to finish or tidy up.
    kill(child, SIGKILL);
    int status = 0;
    // Once the child has been waited for it can no longer change the file, so the read below sees
    // a settled state.
    waitpid(child, &status, 0);
    const std::string now = ReadFileText(dir.File("uninstall.xml"));
    ASSERT_TRUE(now == bytes[0] || now == bytes[1])
        << "round " << round << ", " << now.size() << " bytes";
    ++seen[now == bytes[1]];
  }
  // A stale temporary file does not stop the next writer.
  WriteUninstallXml(dir.path(), *records[0]);
  // A kill may have left the temporary file behind; the next write has to replace it, succeed and
  // leave none.
  EXPECT_EQ(ReadFileText(dir.File("uninstall.xml")), bytes[0]);
  EXPECT_FALSE(fs::exists(dir.File("uninstall.xml.tmp")));
}

}  // namespace
