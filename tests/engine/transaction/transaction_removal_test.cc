// Removal through the transaction: each package once, the agent registration record its
// summary names, shared packages whose removal fails, the dkms package on CloudLinux, and
// the directories of the custom files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "config/registry/reg_helpers.h"
#include "engine/engine_test_util.h"
#include "engine/fake_engine.h"
#include "engine/transaction/install_transaction.h"
#include "engine/transaction/transaction_text_impl.h"
#include "support/captured_log.h"
#include "support/scoped_registry.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine_test::FakePackage;
using engine_test::RecordingMethod;
using Calls = std::vector<std::string>;

// Parent of the agent records: each test agent is a subkey such as {1} below it, holding its name
// in the DisplayName value.
const Common::String kAgentInfo =
    u"SOFTWARE\\Tolvane\\KeepAndMend\\Settings\\MachineManager\\AgentInfo";

class Removal : public engine_test::EngineFixture {
 protected:
  // Puts the same raw pointer into the pool and the transaction, so a test can go on reading its
  // fields, such as processed, after a removal. RemoveAll visits packages in the order they were
  // added here, which the expected call lists rely on.
  FakePackage* Add(const std::string& name, const std::string& summary = "") {
    auto* package = new FakePackage(name);
    package->summary = summary;
    pool_->packages.push_back(package);
    transaction_.AddPackage(package);
    return package;
  }
  // The returned error converts to false on success, hence ASSERT_FALSE. The value may be a number
  // or a string, which lets a test plant a record whose name is not text.
  void Agent(const Common::String& key, const Common::RegValueData& displayName) {
    ASSERT_FALSE(Common::RegistryWriteValue(Common::HKEY_LOCAL_MACHINE, kAgentInfo + u"\\" + key,
                                            u"DisplayName", displayName));
  }
  // A key counts as present when it opens without an error; the opened handle is dropped on
  // return.
  bool HasAgent(const Common::String& key) {
    std::unique_ptr<Common::RegKey> opened;
    return !Common::OpenKeyPath(Common::HKEY_LOCAL_MACHINE, kAgentInfo + u"\\" + key, opened);
  }

  test_support::ScopedRegistryRoot registry_;
  std::shared_ptr<PackageManager> pool_ = std::make_shared<PackageManager>();
  std::shared_ptr<RecordingMethod> method_ = std::make_shared<RecordingMethod>();
  // Must stay below pool_ and method_: members are initialized in declaration order, and this
  // initializer reads both.
  InstallTransaction transaction_{pool_, method_, 1};
  test_support::CapturedLog log_;
};

TEST_F(Removal, DeletesTheAgentRecordThatNamesTheSummary) {
  // A numeric DisplayName stands before the match, so the search has to step over a value of the
  // wrong type instead of stopping at it.
  Agent(u"{1}", std::uint32_t{7});
  Agent(u"{2}", Common::String(u"Backup Agent for Linux"));
  // The summary "Protection Agent" is matched as a part of the display name: it occurs in {3} and
  // {4} but not in "Backup Agent for Linux", and {3} is met first.
  Agent(u"{3}", Common::String(u"Harbor Protection Agent for Linux"));
  Agent(u"{4}", Common::String(u"Harbor Protection Agent"));
  FakePackage* agent = Add("KeepAndMendAgent", "Protection Agent");
  transaction_.RemovePackage(agent);
  EXPECT_EQ(method_->calls, Calls{"remove KeepAndMendAgent"});
  EXPECT_TRUE(agent->processed);
  EXPECT_TRUE(HasAgent(u"{1}"));
  EXPECT_TRUE(HasAgent(u"{2}"));
  EXPECT_FALSE(HasAgent(u"{3}"));
  EXPECT_TRUE(HasAgent(u"{4}")) << "only the first match goes";
  EXPECT_NE(log_.Text().find("Delete agent registry key successful: SOFTWARE\\Tolvane\\KeepAndMend"
                             "\\Settings\\MachineManager\\AgentInfo\\{3}\n"),
            std::string::npos)
      << log_.Text();
  // Removed once: nothing more is asked, nothing more deleted.
  transaction_.RemovePackage(agent);
  // {4} still contains the summary, so a second search would have deleted it; its survival shows
  // that a processed package is left alone.
  EXPECT_EQ(method_->calls.size(), 1u);
  EXPECT_TRUE(HasAgent(u"{4}"));
}

TEST_F(Removal, AnEmptySummaryOrNoMatchDeletesNothing) {
  Agent(u"{1}", Common::String(u"Harbor Protection Agent"));
  // An empty string is a part of any name, so without its own check this package would take {1}
  // with it. The last expectation shows that the search is not even reported.
  transaction_.RemovePackage(Add("plain", ""));
  transaction_.RemovePackage(Add("other", "Tape Library"));
  EXPECT_TRUE(HasAgent(u"{1}"));
  EXPECT_NE(log_.Text().find("Agent registry key is not found: Tape Library\n"), std::string::npos);
  EXPECT_EQ(log_.Text().find("registry key is not found: \n"), std::string::npos);
}

TEST_F(Removal, AFailingSharedPackageIsPassedOverAndOthersAreNot) {
  Add("dkms");
  Add("fsguard");
  // The recording method notes a call before it fails, so dkms appears in the calls although it
  // was not removed.
  method_->failing = {"dkms"};
  transaction_.RemoveAll();
  EXPECT_EQ(method_->calls, (Calls{"remove dkms", "remove fsguard"}));
  EXPECT_NE(log_.Text().find("Removal of shared package 'dkms-1.0-1' is skipped: ."),
            std::string::npos);

  // Replaces the failing set, so dkms succeeds on this second run, and clearing the calls leaves
  // just what that run does.
  method_->failing = {"agent"};
  method_->calls.clear();
  Add("agent");
  // Stands behind the failing package; its absence from the final calls shows that the run stops
  // there.
  Add("after");
  try {
    transaction_.RemoveAll();
    ADD_FAILURE() << "no error";
  } catch (const TransactionError& e) {
    // The error hands over an open capture file, and the catcher has to close it.
    std::fclose(e.CaptureFile());
  }
  // dkms failed before and is tried again; fsguard is gone; the agent's failure ends it.
  EXPECT_EQ(method_->calls, (Calls{"remove dkms", "remove agent"}));
}

// The uninstall record is rewritten from this: each package is told once, right after its
// own removal and before the next one starts; a failed one is not told.
TEST_F(Removal, EachRemovedPackageIsToldAsSoonAsItGoes) {
  Add("first");
  Add("dkms");
  Add("second");
  Add("fails");
  method_->failing = {"dkms", "fails"};
  Calls told;
  try {
    transaction_.RemoveAll([&](Package& package) {
      // Pairs the package with the latest removal call at the moment of the callback. Telling
      // packages in a batch at the end would yield "first after remove fails" instead of "first
      // after remove first".
      told.push_back(NarrowText(package.GetName()) + " after " + method_->calls.back());
    });
    ADD_FAILURE() << "no error";
  } catch (const TransactionError& e) {
    std::fclose(e.CaptureFile());
  }
  EXPECT_EQ(told, (Calls{"first after remove first", "second after remove second"}));
  told.clear();
  method_->failing.clear();
  // With nothing failing now, the two packages left over from the first run are removed and told,
  // in their original order.
  transaction_.RemoveAll([&](Package& package) { told.push_back(NarrowText(package.GetName())); });
  EXPECT_EQ(told, (Calls{"dkms", "fails"})) << "those removed before are not told again";
}

TEST_F(Removal, OnCloudLinuxDkmsIsNeverRemoved) {
  System(engine_test::kCloudLinux);
  Add("dkms");
  Add("fsguard");
  // The set for removal is the transaction's own install list, with dkms not filtered out by the
  // test, so it is the removal that has to pass over it.
  transaction_.AddPackageSetForRemoval(transaction_.InstallList());
  transaction_.RemoveDeselected();
  EXPECT_EQ(method_->calls, Calls{"remove fsguard"});
}

TEST_F(Removal, RemovesTheCustomFilesAndTheDirectoriesLeftEmpty) {
  test_support::TempDir dir;
  const std::string deep = dir.File("u/lib/deep");
  const std::string kept = dir.File("u/kept");
  for (const std::string& file : {deep + "/a", deep + "/b", kept + "/c", kept + "/other"}) {
    test_support::WriteFileText(file, "x");
  }
  transaction_.AddCustomFile(std::make_unique<CustomFile>(kept.c_str(), "c"));
  transaction_.AddCustomFile(std::make_unique<CustomFile>(deep.c_str(), "a"));
  // Names a file that does not exist, which must not stop the removal, and registers the parent
  // u/lib between two files of its child. Going by the order of registration would try u/lib while
  // deep still holds b.
  transaction_.AddCustomFile(std::make_unique<CustomFile>(dir.File("u/lib").c_str(), "none"));
  transaction_.AddCustomFile(std::make_unique<CustomFile>(deep.c_str(), "b"));
  transaction_.RemoveCustomFiles();
  EXPECT_FALSE(fs::exists(dir.File("u/lib"))) << "deeper directories go before their parents";
  EXPECT_FALSE(fs::exists(kept + "/c"));
  // This file was never registered, so it stays and keeps its directory from being empty.
  EXPECT_TRUE(fs::exists(kept + "/other"));
}

}  // namespace
