// The component dialog without a screen: the offered features as a tree in install.xml
// order with their first marks, the boxes that pull others along, the list width, what
// "Next >" adds to the main transaction or schedules for removal, and the list the
// operator is asked to choose from. The packages are fakes; the installed product is a
// fresh machine or an older release with some features.
#include "engine/features/component_selection.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_test_util.h"
#include "engine/fake_engine.h"
#include "run/detect/system_detect_override.h"
#include "support/assert_recorder.h"
#include "support/scripted_operator.h"

namespace {

using engine_test::FakePackage;
using engine_test::RecordingMethod;
using Strings = std::vector<std::string>;

const ProductInfo kNothing{TB_NONE, 0, 0, 0, VENDOR_NONE};
const ProductInfo kOlder{TB_CLOUD, 26, 10, 40000, VENDOR_TOLVANE};

// A feature_def element; `more` holds further attributes and the children.
std::string Feature(const std::string& name, const std::string& required = "",
                    const std::string& more = "") {
  const std::size_t children = more.find('<');
  const std::string attributes = more.substr(0, children);
  const std::string body = children == std::string::npos ? "" : more.substr(children);
  return "<feature_def name=\"" + name + "\" requires=\"" + required + "\" " + attributes + ">" +
         body + "</feature_def>";
}

const std::string kBase = Feature("fsguard", "", "basefeature=\"1\"");
const std::string kAgent = Feature("KeepAndMendAgent", "fsguard");
std::string Plugin(const char* name) { return Feature(name, "KeepAndMendAgent"); }

class ComponentRows : public engine_test::EngineFixture {
 protected:
  ComponentRows() {
    SetDefConfigFlagsForTesting(0);
    Add("KeepAndMendAgent", {"fsguard"}, "Protection agent");
    for (const char* plugin : {"PcsPlugin", "ProxmoxPlugin", "MySQLPlugin", "OraclePlugin"}) {
      Add(plugin, {"KeepAndMendAgent", "libc.so.6"}, std::string(plugin) + " summary");
    }
    Add("fsguard", {}, "File protection");
    // A further package of a set: its requirements link no boxes.
    Add("mysql-helper", {"OraclePlugin"}, "helper");
  }

  void Add(const std::string& name, std::vector<std::string> needs, const std::string& summary) {
    auto* package = new FakePackage(name, std::move(needs));
    package->summary = summary;
    package->description = name + " in detail";
    pool_->packages.push_back(package);  // the manager deletes it
  }
  // The dialog over the features of the text, for a machine with `installed`.
  ComponentSelection& Dialog(const std::string& features, const ProductInfo& installed,
                             std::set<std::string> installedFeatures = {}) {
    sets_ = std::make_unique<PackageSetManager>(*pool_);
    sets_->Load(*engine_test::Xml("<msidb>" + features + "</msidb>"));
    upgrade_ = std::make_unique<ProductUpgradeInfo>(installed, std::move(installedFeatures),
                                                    GetThisProductInfo(), false);
    dialog_ = std::make_unique<ComponentSelection>(*sets_, transaction_, *upgrade_);
    return *dialog_;
  }
  // "<id> <depth> <mark>" a row.
  static Strings Rows(const std::vector<ComponentSelection::Shown>& shown) {
    Strings rows;
    for (const auto& row : shown) {
      rows.push_back(row.set->id + " " + std::to_string(row.depth) + " " +
                     (row.marked ? "*" : "-"));
    }
    return rows;
  }
  static Strings Names(const PackageList& list) {
    Strings names;
    for (const Package* package : list.packages) names.push_back(RecordingMethod::Name(*package));
    return names;
  }

  std::shared_ptr<PackageManager> pool_ = std::make_shared<PackageManager>();
  std::unique_ptr<PackageSetManager> sets_;
  std::unique_ptr<ProductUpgradeInfo> upgrade_;
  std::unique_ptr<ComponentSelection> dialog_;
  InstallTransaction transaction_{pool_, std::make_shared<RecordingMethod>(), 0};
};

// The plug-ins whose presence the machine decides (the Virtuozzo and Oracle ones) are
// marked through the installed product only, so that the host's files play no part.
TEST_F(ComponentRows, TheTreeAndTheFirstMarks) {
  const std::string all = kAgent + Plugin("PcsPlugin") + Plugin("ProxmoxPlugin") +
                          Plugin("MySQLPlugin") + Plugin("OraclePlugin") + kBase;
  struct Row {
    const char* name;
    std::string features;
    ProductInfo installed;
    std::set<std::string> installedFeatures;
    Strings rows;
  } rows[] = {
      {"plug-ins under the agent, a fresh machine",
       kBase + kAgent + Plugin("ProxmoxPlugin") + Plugin("MySQLPlugin"),
       kNothing,
       {},
       {"KeepAndMendAgent 0 *", "ProxmoxPlugin 1 -", "MySQLPlugin 1 -"}},
      {"an upgrade marks what is installed",
       all,
       kOlder,
       {"KeepAndMendAgent", "PcsPlugin", "OraclePlugin"},
       {"KeepAndMendAgent 0 *", "PcsPlugin 1 *", "ProxmoxPlugin 1 -", "MySQLPlugin 1 -",
        "OraclePlugin 1 *"}},
      {"requires trimmed, the last offered piece wins, itself and base features ignored",
       Feature("OraclePlugin", " KeepAndMendAgent , PcsPlugin ,fsguard,Bogus") + kAgent +
           Feature("MySQLPlugin", "MySQLPlugin") + Feature("PcsPlugin", " KeepAndMendAgent") +
           kBase,
       kOlder,
       {"KeepAndMendAgent", "PcsPlugin", "OraclePlugin"},
       {"KeepAndMendAgent 0 *", "PcsPlugin 1 *", "OraclePlugin 2 *", "MySQLPlugin 0 -"}},
      {"parents in a cycle are not shown",
       kAgent + Feature("PcsPlugin", "OraclePlugin") + Feature("OraclePlugin", "PcsPlugin") +
           Plugin("MySQLPlugin"),
       kNothing,
       {},
       {"KeepAndMendAgent 0 *", "MySQLPlugin 1 -"}},
      {"a single offered set starts marked",
       kBase + Plugin("MySQLPlugin"),
       kNothing,
       {},
       {"MySQLPlugin 0 *"}},
      {"a level above 100 is never marked",
       Feature("KeepAndMendAgent", "", "level=\"150\"") +
           Feature("PcsPlugin", "KeepAndMendAgent", "level=\"101\"") + Plugin("OraclePlugin"),
       kOlder,
       {"KeepAndMendAgent", "PcsPlugin", "OraclePlugin"},
       {"KeepAndMendAgent 0 -", "PcsPlugin 1 -", "OraclePlugin 1 *"}},
  };
  for (const Row& row : rows) {
    ComponentSelection& dialog = Dialog(row.features, row.installed, row.installedFeatures);
    EXPECT_EQ(Rows(dialog.ShownSets()), row.rows) << row.name;
  }
}

// A plug-in's package requires the agent: checking the plug-in checks the agent. What a
// further package of a set requires links nothing.
TEST_F(ComponentRows, LinksFromThePluginsToTheAgent) {
  ComponentSelection& dialog =
      Dialog(kAgent + Plugin("PcsPlugin") +
                 Feature("MySQLPlugin", "KeepAndMendAgent", "<package name=\"mysql-helper\"/>") +
                 Plugin("OraclePlugin") + kBase,
             kNothing);
  const std::vector<ComponentSelection::Shown> shown = dialog.ShownSets();
  ASSERT_EQ(Rows(shown).size(), 4u);
  Strings links;
  for (const CheckListLink& link : dialog.Links(shown)) {
    links.push_back(shown[link.source].set->id + " > " + shown[link.target].set->id);
  }
  EXPECT_EQ(links, (Strings{"PcsPlugin > KeepAndMendAgent", "MySQLPlugin > KeepAndMendAgent",
                            "OraclePlugin > KeepAndMendAgent"}));
}

TEST_F(ComponentRows, TheListIsAsWideAsTheWidestTitleAndTheDeepestIndent) {
  const std::string wide(100, 'w');
  struct Row {
    const char* name;
    std::string features;
    int width;
  } rows[] = {
      // "PcsPlugin summary" (17) at depth 1; the depth counts even for a shorter title.
      {"summaries", kAgent + Plugin("PcsPlugin"), 17 + 4 + 6},
      {"a display title", kAgent + Feature("PcsPlugin", "", "display=\"Virtuozzo\""), 16 + 0 + 6},
      {"at most 78", kAgent + Feature("PcsPlugin", "", "display=\"" + wide + "\""), 78},
  };
  for (const Row& row : rows) {
    ComponentSelection& dialog = Dialog(row.features, kNothing);
    EXPECT_EQ(ComponentSelection::ListWidth(dialog.ShownSets()), row.width) << row.name;
  }
}

// "Next >": the checked sets go in, in display order; a cleared set goes out only when it
// was marked at first and is installed.
TEST_F(ComponentRows, NextAddsTheCheckedAndRemovesTheClearedInstalledOnes) {
  struct Row {
    const char* name;
    ProductInfo installed;
    std::set<std::string> installedFeatures;
    std::vector<bool> marks;
    Strings install;
    Strings removal;
  } rows[] = {
      {"upgrade",
       kOlder,
       {"KeepAndMendAgent", "PcsPlugin", "OraclePlugin"},
       {true, false, true, false, true},
       {"KeepAndMendAgent", "ProxmoxPlugin", "OraclePlugin"},
       {"PcsPlugin"}},
      {"fresh machine", kNothing, {}, {false, false, false, true, false}, {"MySQLPlugin"}, {}},
  };
  for (const Row& row : rows) {
    transaction_.InstallList().packages.clear();
    transaction_.RemovalList().packages.clear();
    ComponentSelection& dialog = Dialog(kAgent + Plugin("PcsPlugin") + Plugin("ProxmoxPlugin") +
                                            Plugin("MySQLPlugin") + Plugin("OraclePlugin") + kBase,
                                        row.installed, row.installedFeatures);
    dialog.Apply(dialog.ShownSets(), row.marks);
    EXPECT_EQ(Names(transaction_.InstallList()), row.install) << row.name;
    EXPECT_EQ(Names(transaction_.RemovalList()), row.removal) << row.name;
  }
}

// The operator gets the rows with their descriptions and the notice for an empty choice;
// what it chooses goes into the transaction, and "Cancel" is the dialog's 1.
TEST_F(ComponentRows, RunAsksTheOperatorToChooseFromTheList) {
  ComponentSelection& dialog = Dialog(kAgent + Plugin("MySQLPlugin") + kBase, kNothing);
  test_support::ScriptedOperator op;
  op.ChooseMarks(std::vector<bool>{true, true});
  EXPECT_EQ(dialog.Run(), 0);
  EXPECT_EQ(Names(transaction_.InstallList()), (Strings{"KeepAndMendAgent", "MySQLPlugin"}));
  EXPECT_EQ(op.Events(), (Strings{"list Component Selection"}));
  op.ChooseMarks(std::nullopt);
  EXPECT_EQ(dialog.Run(), 1);
}

TEST_F(ComponentRows, TheListCarriesTheDescriptionsAndTheEmptyChoiceNotice) {
  ComponentSelection& dialog = Dialog(kAgent + Plugin("MySQLPlugin") + kBase, kNothing);
  test_support::ScriptedOperator op;
  op.ChooseMarks(std::nullopt);
  EXPECT_EQ(dialog.Run(), 1);
  ASSERT_EQ(op.Lists().size(), 1u);
  const Setup::CheckListChoice choice = op.Lists()[0];
  EXPECT_EQ(choice.title, "Component Selection");
  ASSERT_EQ(choice.rows.size(), 2u);
  EXPECT_EQ(choice.rows[1].label, "MySQLPlugin summary");
  EXPECT_EQ(choice.rows[1].depth, 1);
  EXPECT_EQ(choice.rows[1].description, "MySQLPlugin in detail");
  EXPECT_EQ(choice.descriptionButton, "OK");
  EXPECT_EQ(choice.nothingChecked.title, "Message");
  EXPECT_EQ(choice.nothingChecked.text, "Select the components from the list.");
  EXPECT_EQ(choice.width, ComponentSelection::ListWidth(dialog.ShownSets()));
}

// Without a person to choose there is no dialog: a failed check and the cancel result.
TEST_F(ComponentRows, RunUnattendedChoosesNothing) {
  ComponentSelection& dialog = Dialog(kAgent + Plugin("MySQLPlugin") + kBase, kNothing);
  test_support::AssertRecorder asserts;
  EXPECT_EQ(dialog.Run(), 1);
  EXPECT_EQ(asserts.Reports().size(), 1u);
  EXPECT_TRUE(transaction_.InstallList().packages.empty());
}

}  // namespace
