// The install transaction's decisions against a recording install method: which packages
// it pulls in, in which order it installs them, what it asks the system, how it sorts for
// removal, and what it writes into the uninstall metadata.
#include "engine/transaction/install_transaction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/registry/reg_helpers.h"
#include "engine/engine_test_util.h"
#include "engine/fake_engine.h"
#include "run/errors/installer_error.h"
#include "support/assert_recorder.h"
#include "support/captured_log.h"
#include "support/raised_message.h"
#include "support/scoped_registry.h"
#include "support/temp_dir.h"

namespace {

using engine_test::FakePackage;
using engine_test::RecordingMethod;
using Calls = std::vector<std::string>;

// Drives the install transaction over a pool of fake packages and a method that records its
// queries and installs as text and touches no system. A test adds packages to the pool, lists some
// of them in a chosen order, runs one operation and compares the remaining names or the recorded
// calls. The pool owns the packages and the transaction's list points into it, so the same pool
// has to serve when a saved list is read back and compared. Two parameterised fixtures build on
// the common one, for requirement queries and for the removal order.
struct Listed {
  std::string name;
  std::vector<std::string> needs;
};

// A pool of fake packages, a recording method and a transaction over them.
class Transaction : public ::testing::Test {
 protected:
  // This puts the package into the pool but not on the install list. The returned pointer lets a
  // test set further fields before the transaction uses them.
  FakePackage* Add(const std::string& name, std::vector<std::string> needs = {}) {
    auto* package = new FakePackage(name, std::move(needs));
    pool_->packages.push_back(package);  // the manager deletes it
    return package;
  }
  // The named packages of the pool, in this order, as the install list.
  void List(std::initializer_list<const char*> names) {
    // The packages are looked up by name, so they must have been added to the pool first.
    for (const char* name : names) transaction_.AddPackage(pool_->FindByNameA(name));
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Package* p : transaction_.InstallList().packages) {
      names.push_back(RecordingMethod::Name(*p));
    }
    return names;
  }
  Calls Installs() const {
    Calls installs;
    for (const std::string& call : method_->calls) {
      // The space in the prefix matters: "install A nodeps=0" is kept, while the query "installed?
      // bash" is left out.
      if (call.rfind("install ", 0) == 0) installs.push_back(call);
    }
    return installs;
  }

  // Members are built in the order they are declared, so the pool and the method have to stand
  // before the transaction that is constructed from them.
  std::shared_ptr<PackageManager> pool_ = std::make_shared<PackageManager>();
  std::shared_ptr<RecordingMethod> method_ = std::make_shared<RecordingMethod>();
  InstallTransaction transaction_{pool_, method_, 0};
  test_support::CapturedLog log_;
};

TEST_F(Transaction, ClosesTheListOverTheRequirementsThePoolMeets) {
  // Nothing in the pool provides libx.so.1. Closing the list passes over it without an error, and
  // asking the system is left to the commit.
  Add("A", {"B", "libx.so.1"});
  Add("B", {"C"});
  // C leads back to A, which is already listed, so the closure has to end here and must not add A
  // twice.
  Add("C", {"A"});
  Add("D");
  List({"A"});
  PackageList added(false);
  transaction_.CheckDependencies(&added);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
  // The out parameter receives the packages that were pulled in, without A, which was there from
  // the start. D is required by nobody and stays out.
  ASSERT_EQ(added.packages.size(), 2u);
  EXPECT_EQ(added.packages[0], pool_->FindByNameA("B"));
  EXPECT_EQ(added.packages[1], pool_->FindByNameA("C"));
}

TEST_F(Transaction, InstallsEveryPackageAfterWhatItRequires) {
  Add("chain-a", {"chain-b"});
  Add("chain-b", {"chain-c"});
  Add("chain-c");
  Add("pair-x", {"pair-base"});
  Add("pair-y", {"pair-base"});
  Add("pair-base");
  // Dependents are listed before what they require, so installing in list order would be wrong.
  List({"chain-a", "chain-b", "chain-c", "pair-x", "pair-y", "pair-base"});
  transaction_.Commit();
  // The walk goes depth first. chain-a leads to chain-b and that to chain-c, so they are installed
  // in reverse. pair-x then brings in pair-base, and pair-y finds it already done.
  EXPECT_EQ(Installs(), (Calls{"install chain-c nodeps=0", "install chain-b nodeps=0",
                               "install chain-a nodeps=0", "install pair-base nodeps=0",
                               "install pair-x nodeps=0", "install pair-y nodeps=0"}));
  // The processed mark is what makes the second commit below skip all six packages.
  for (const Package* p : transaction_.InstallList().packages) EXPECT_TRUE(p->processed);
  const std::string text = log_.Text();
  EXPECT_NE(text.find("ProcessWithDepsForInstall: start chain-a depends processing\n"),
            std::string::npos);
  EXPECT_NE(text.find("ProcessWithDepsForInstall: chain-c installation completed.\n"),
            std::string::npos);
  // A second commit has nothing left to install.
  transaction_.Commit();
  EXPECT_EQ(Installs().size(), 6u);
}

TEST_F(Transaction, InstallsTheMembersOfACycleOnceEach) {
  Add("cycle-a", {"cycle-b"});
  Add("cycle-b", {"cycle-a"});
  Add("self", {"self"});
  List({"cycle-a", "cycle-b", "self"});
  transaction_.Commit();
  // cycle-a is begun first and asks for cycle-b, which needs cycle-a while that is still under
  // way. So cycle-b goes in with its dependencies unchecked, and cycle-a follows normally. A
  // package that requires itself does not count as a cycle and keeps nodeps=0.
  EXPECT_EQ(Installs(), (Calls{"install cycle-b nodeps=1", "install cycle-a nodeps=0",
                               "install self nodeps=0"}));
  EXPECT_NE(log_.Text().find("cycle-b and cycle-a require each other"), std::string::npos);
}

struct RequirementCase {
  const char* label;
  std::vector<std::string> needs;
  // The capabilities the recording method reports as present on the system.
  std::set<std::string> installed;
  Calls calls;          // what the method is asked, in order
  const char* failure;  // the FatalError's message, or null
};

class TransactionRequirement : public Transaction,
                               public ::testing::WithParamInterface<RequirementCase> {};

TEST_P(TransactionRequirement, AsksTheSystemForWhatTheListLacks) {
  const RequirementCase& c = GetParam();
  Add("A", c.needs);
  List({"A"});
  method_->installed = c.installed;
  // The result is empty if nothing was raised, which is why a null failure is compared with an
  // empty text below.
  const std::string failure =
      test_support::RaisedMessage<FatalError>([&] { transaction_.Commit(); });
  // The whole record is compared, so an extra, missing or reordered query fails the case as much
  // as a wrong install does.
  EXPECT_EQ(method_->calls, c.calls);
  EXPECT_EQ(failure, c.failure != nullptr ? c.failure : "");
}

// Requirements of the rpmlib(...) and config(...) forms are passed over without a query. A library
// that is not found by its plain name is asked for again with ()(64bit) appended. If that form is
// present, the package is installed with nodeps=1, since the requirement as written is not met; if
// not, the commit fails before the install, and the message names the 64-bit form.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransactionRequirement,
    ::testing::Values(
        RequirementCase{"RpmInternalsAreNotAsked",
                        {"rpmlib(PayloadIsXz)", "config(agent)"},
                        {},
                        {"install A nodeps=0"},
                        nullptr},
        RequirementCase{
            "OnTheSystem", {"bash"}, {"bash"}, {"installed? bash", "install A nodeps=0"}, nullptr},
        RequirementCase{
            "Only64BitForm",
            {"libfoo.so.1"},
            {"libfoo.so.1()(64bit)"},
            {"installed? libfoo.so.1", "installed? libfoo.so.1()(64bit)", "install A nodeps=1"},
            nullptr},
        RequirementCase{"Missing",
                        {"libfoo.so.1"},
                        {},
                        {"installed? libfoo.so.1", "installed? libfoo.so.1()(64bit)"},
                        "Cannot install the A package because libfoo.so.1()(64bit) is not "
                        "installed."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Transaction, ASystemCapabilityFoundIsNotAskedAgainUntilConflictsWereRemoved) {
  Add("A", {"bash", "libfoo.so.1"});
  Add("B", {"bash", "libfoo.so.1"});
  FakePackage* replacing = Add("C", {"bash"});
  // Installing a package with conflicts may remove others from the system, so the answers
  // remembered so far no longer hold afterwards.
  replacing->conflicts = {"old-tool"};
  Add("D", {"bash"});
  List({"A", "B", "C", "D"});
  method_->installed = {"bash", "libfoo.so.1()(64bit)"};
  transaction_.Commit();
  // A positive answer is remembered and a negative one is not. So B asks nothing about bash,
  // repeats the plain libfoo.so.1 that was missing, and takes the 64-bit form from memory. C still
  // uses the remembered bash, and D is the first to ask for it again.
  EXPECT_EQ(method_->calls,
            (Calls{"installed? bash", "installed? libfoo.so.1", "installed? libfoo.so.1()(64bit)",
                   "install A nodeps=1",
                   // what was missing is asked again: a package of the list may provide it
                   "installed? libfoo.so.1", "install B nodeps=1",
                   // C's conflicts may take a provider away
                   "install C nodeps=0", "installed? bash", "install D nodeps=0"}));
}

TEST_F(Transaction, AMissingRequirementLeavesWhatWasInstalledBefore) {
  Add("first");
  Add("second", {"absent"});
  List({"first", "second"});
  EXPECT_THROW(transaction_.Commit(), FatalError);
  // Nothing is rolled back. The first package keeps its mark, and a later commit would skip it.
  EXPECT_TRUE(pool_->FindByNameA("first")->processed);
  EXPECT_FALSE(pool_->FindByNameA("second")->processed);
}

TEST_F(Transaction, CommitsRegistryEntriesFirstAndCustomFilesLast) {
  test_support::ScopedRegistryRoot registry;
  test_support::TempDir dir;
  Add("A");
  List({"A"});
  RegistryEntryList entries;
  AddRegistryEntry(entries, *engine_test::Xml("<reg-value><root>LOCAL_MACHINE</root>"
                                              "<key>SOFTWARE\\Tolvane\\T</key><name>v</name>"
                                              "<value>1</value></reg-value>"));
  // The empty package list makes this call contribute nothing but the registry entries.
  transaction_.AddPackageSet(PackageList(false), entries);
  // The transaction takes ownership of the custom file and creates it at the end of a commit, not
  // here.
  transaction_.AddCustomFile(std::make_unique<CustomFile>(dir.File("u").c_str(), "uninstall"));
  // A registry that cannot be written stops the commit before any package.
  test_support::WriteFileText(registry.Machine(), "not a directory");
  EXPECT_THROW(transaction_.Commit(), Common::Error);
  EXPECT_TRUE(Installs().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("u")));

  std::filesystem::remove(registry.Machine());
  // The same transaction is committed again. Its registry entry must have survived the failed
  // attempt, because the value is expected to exist afterwards.
  transaction_.Commit();
  EXPECT_EQ(Installs(), Calls{"install A nodeps=0"});
  bool exists = false;
  ASSERT_FALSE(Common::RegistryValueExists(Common::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tolvane\\T",
                                           u"v", exists));
  EXPECT_TRUE(exists);
  EXPECT_TRUE(transaction_.RegistryEntries().empty()) << "a commit consumes its entries";
  // Registry entries are not part of this element, so there would be two children even if some
  // were left.
  EXPECT_EQ(transaction_.ToXml()->Children.size(), 2u) << "the package and the custom file";
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("u")));
}

// The input is in list order. The sorted names are compared exactly, so the position of unrelated
// packages counts too.
struct SortCase {
  const char* label;
  std::vector<Listed> list;
  std::vector<std::string> sorted;
  // Stays 0 unless the sort gives up on a cycle.
  int reports;  // failed checks of the cycle bound
};

class TransactionSort : public Transaction, public ::testing::WithParamInterface<SortCase> {};

TEST_P(TransactionSort, PutsEachPackageBeforeWhatItRequires) {
  const SortCase& c = GetParam();
  // The packages go on the list directly, in table order, without closing it over their
  // requirements; x and y in the second case match no package.
  for (const Listed& entry : c.list) transaction_.AddPackage(Add(entry.name, entry.needs));
  test_support::AssertRecorder recorder;
  // The failed check of the cycle case would otherwise print into the test's output. The captured
  // text is thrown away, as the recorder has counted the report.
  testing::internal::CaptureStderr();
  transaction_.SortForRemoval();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Names(), c.sorted);
  EXPECT_EQ(recorder.Count("Cycle dependency found in package-list!"), c.reports);
}

// In the first case B, C, A becomes A, C, B: A has to precede B, and C keeps its middle place.
// Packages without a relation stay as they were, and a requirement on itself is ignored. For A and
// B requiring each other no order can be right, so the sort stops at its bound, reports once and
// leaves both on the list.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransactionSort,
    ::testing::Values(
        SortCase{"DependentFirst", {{"B", {}}, {"C", {}}, {"A", {"B"}}}, {"A", "C", "B"}, 0},
        SortCase{"Unrelated", {{"A", {"x"}}, {"B", {}}, {"C", {"y"}}}, {"A", "B", "C"}, 0},
        SortCase{"One", {{"A", {"A"}}}, {"A"}, 0},
        SortCase{"Chain", {{"C", {}}, {"B", {"C"}}, {"A", {"B"}}}, {"A", "B", "C"}, 0},
        SortCase{"Empty", {}, {}, 0},
        SortCase{"CycleHitsTheBound", {{"A", {"B"}}, {"B", {"A"}}}, {"A", "B"}, 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Transaction, SuperfluousAreTheOldPackagesNeitherKeptNorObsoleted) {
  Add("A");
  Add("B");
  Add("C");
  Add("D");
  List({"A", "B", "C", "D"});
  // The new transaction has a pool of its own, so its B is a different object from the old B.
  // Keeping a package has to go by name and not by pointer.
  auto pool = std::make_shared<PackageManager>();
  auto* kept = new FakePackage("B");
  auto* replacing = new FakePackage("E");
  // Z is not on the old list. It is still collected, and it has no effect on the selection.
  replacing->obsoletes = {"C", "Z"};
  pool->packages = {kept, replacing};
  InstallTransaction next(pool, method_, 0);
  next.AddPackage(kept);
  next.AddPackage(replacing);
  EXPECT_EQ(next.CollectObsoletes(), (std::set<std::string>{"C", "Z"}));
  // Reduces the old list to what has to be removed separately: B lives on in the new list, C goes
  // when E replaces it, and A and D remain.
  transaction_.SelectSuperfluous(next);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "D"}));
}

TEST_F(Transaction, KeepsThePackagesAnotherProductsRecordLists) {
  test_support::TempDir lib;
  // This record lists A, and yet A stays on the list below: the record of the product itself does
  // not count as another product's claim.
  test_support::WriteFileText(lib.File("KeepAndMend/uninstall/uninstall.xml"),
                              "<install-transaction><package name=\"A\"/></install-transaction>");
  // B is claimed by a package element and leaves the list. C appears here as the name of a custom
  // file, which is no claim on the package C.
  test_support::WriteFileText(lib.File("Other/uninstall/uninstall.xml"),
                              "<install-transaction><package name=\"B\"/>"
                              "<custom-file dir=\"/x\" name=\"C\"/></install-transaction>");
  test_support::WriteFileText(lib.File("Broken/uninstall/uninstall.xml"), "<install");
  Add("A");
  Add("B");
  Add("C");
  List({"A", "B", "C"});
  // The unparsable record comes first and the absent one last. Neither raises an error, and the
  // broken one does not keep the later records from being read.
  transaction_.DropPackagesListedIn({lib.File("Broken/uninstall"),
                                     lib.File("KeepAndMend/uninstall"), lib.File("Other/uninstall"),
                                     lib.File("None/uninstall")});
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(Transaction, WritesAndReadsTheInstallTransactionElement) {
  test_support::TempDir dir;
  FakePackage* agent = Add("KeepAndMendAgent", {"dkms-like"});
  agent->version = "26.11.43601";
  Add("dkms-like")->size = 50;
  // In the pool but not listed, so the lookup below has to return null: it searches the install
  // list and not the pool.
  Add("blkshot26_modules");
  List({"KeepAndMendAgent", "dkms-like"});
  // The 50 set above plus 100, the size the other fake has by default.
  EXPECT_EQ(transaction_.GetTotalSize(), 150u);
  EXPECT_EQ(transaction_.GetBlkshotPackage(), nullptr);
  EXPECT_EQ(transaction_.GetFsguardPackage(), nullptr);
  transaction_.AddCustomFile(std::make_unique<CustomFileResource>(dir.path().c_str(), "res", "t"));
  const std::unique_ptr<XmlTag> xml = transaction_.ToXml();
  // The two listed packages come first and the custom file follows them.
  ASSERT_EQ(xml->Children.size(), 3u);
  EXPECT_EQ(xml->Name, "install-transaction");
  EXPECT_EQ(xml->Children[0]->GetAttributeA("version", ""), "26.11.43601");
  EXPECT_EQ(xml->Children[2]->GetAttributeA("name", ""), "t");

  // Neither an unknown element nor a package the pool does not know may make loading fail. Both
  // are skipped, and the list below is no longer for them.
  xml->InsertChild(xml->Text.size(), new XmlTag("unknown"));
  auto* stray = new XmlTag("package");
  stray->SetAttribute("name", u"not-in-pool");
  xml->InsertChild(xml->Text.size(), stray);
  InstallTransaction back(pool_, method_, 1);
  back.LoadFromXml(*xml);
  // This compares pointers, which works because both transactions draw on the same pool, and it
  // also checks the order.
  EXPECT_EQ(back.InstallList().packages, transaction_.InstallList().packages);
  ASSERT_EQ(back.CustomFiles().size(), 1u);
  EXPECT_EQ(back.CustomFiles()[0]->GetName(), Processor::String("t"));
  back.ClearCustomFiles();
  EXPECT_TRUE(back.CustomFiles().empty());
}

}  // namespace
