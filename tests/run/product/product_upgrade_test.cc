// The upgrade rules between the installed product and this one (or another edition made
// for the rules that this program's edition never reaches), and the feature tests the
// component selection relies on.
#include "run/product/product_upgrade.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Builds a ProductUpgradeInfo from an installed product, its feature list and a target product,
// and checks the verdicts on version change, compatibility, automatic update and single features.
// Two tables drive the version rules: one holds the target fixed at this program, the other names
// a target in each row. The feature tests then vary the installed list, since the answer for a
// feature depends on both the version verdict and that list. The objects are const and built
// afresh for each check, so no order of calls matters.
struct RuleRow {
  const char* name;
  ProductInfo installed;
  bool versionChange;
  bool incompatible;
  bool autoUpdateUnsupported;
};

// Serves as the target and also as the installed product in the "same" cases. The rows below need
// it to be later than 26.11.43600 and earlier than 26.12.1, so a new program version can mean new
// rows.
const ProductInfo kThis = GetThisProductInfo();

TEST(UpgradeRules, AgainstThisProgram) {
  // Support for automatic updates does not simply grow with the version: 12.5.21669 lacks it,
  // 12.5.21670 and 12.6 have it, 13 and 14 lack it again, and 15 has it. It is also separate from
  // compatibility: cloud 13 is compatible but cannot update automatically, while cloud 26.12 is
  // the reverse.
  const RuleRow rows[] = {
      {"nothing installed", {TB_NONE, 0, 0, 0, VENDOR_NONE}, false, false, false},
      {"the same again", kThis, false, false, false},
      {"cloud 24", {TB_CLOUD, 24, 3, 100, VENDOR_TOLVANE}, true, false, false},
      {"cloud 25", {TB_CLOUD, 25, 10, 100, VENDOR_TOLVANE}, true, false, false},
      {"older build", {TB_CLOUD, 26, 11, 43600, VENDOR_TOLVANE}, true, false, false},
      {"cloud 26.12", {TB_CLOUD, 26, 12, 1, VENDOR_TOLVANE}, true, true, false},
      {"advanced 24", {TB_ADVANCED, 24, 1, 1, VENDOR_TOLVANE}, true, true, false},
      {"advanced 12.5", {TB_ADVANCED, 12, 5, 20000, VENDOR_TOLVANE}, true, true, true},
      {"broken uninstaller", {TB_UNKNOWN, 0, 0, 0, VENDOR_NONE}, true, true, true},
      {"other maker", {TB_CLOUD, 25, 1, 1, VENDOR_KELDRIN}, true, true, false},
      {"old cloud without vendor", {TB_CLOUD, 12, 5, 1000, VENDOR_NONE}, true, false, true},
      {"12.5.21669", {TB_CLOUD, 12, 5, 21669, VENDOR_NONE}, true, false, true},
      {"12.5.21670", {TB_CLOUD, 12, 5, 21670, VENDOR_NONE}, true, false, false},
      {"12.6", {TB_CLOUD, 12, 6, 1, VENDOR_NONE}, true, false, false},
      {"13", {TB_CLOUD, 13, 0, 1, VENDOR_TOLVANE}, true, false, true},
      {"14", {TB_CLOUD, 14, 2, 1, VENDOR_TOLVANE}, true, false, true},
      {"15", {TB_CLOUD, 15, 0, 1, VENDOR_TOLVANE}, true, false, false},
      {"vesk", {TB_VESK, 25, 0, 1, VENDOR_VESK}, true, true, false},
  };
  for (const RuleRow& row : rows) {
    const ProductUpgradeInfo upgrade(row.installed, {}, kThis, false);
    // An unknown edition is not a fresh install: the "broken uninstaller" row expects a version
    // change that is incompatible.
    EXPECT_EQ(upgrade.IsFreshInstall(), row.installed.edition == TB_NONE) << row.name;
    EXPECT_EQ(upgrade.IsVersionChange(), row.versionChange) << row.name;
    EXPECT_EQ(upgrade.IsIncompatible(), row.incompatible) << row.name;
    EXPECT_EQ(upgrade.IsAutoUpdateUnsupported(), row.autoUpdateUnsupported) << row.name;
    // A differing edition alone is no switch: the advanced and vesk rows differ from this program
    // and still expect false.
    EXPECT_FALSE(upgrade.IsEditionSwitch()) << row.name;
  }
}

// Carries its own target, so that rules for other editions can be reached. The last number of each
// product is its vendor; going by the row names, 0 is none, 1 Tolvane and 2 Keldrin.
struct TargetRow {
  const char* name;
  ProductInfo installed;
  ProductInfo current;
  bool incompatible;
};

TEST(UpgradeRules, OfOtherEditionsAndMajorSteps) {
  // The rows come in pairs around a limit. One major step passes (16 to 17) and two fail (16 to
  // 18), but 12 to 15 passes as an exception while 12 to 14 fails. Some steps also ask for a
  // minimum build, such as 15.0.28035 before 16. Going back by a single build, from 12.5.2 to
  // 12.5.1, is already incompatible.
  const TargetRow rows[] = {
      {"to vesk from 12.5.12730", {TB_ADVANCED, 12, 5, 12730, 1}, {TB_VESK, 26, 1, 1, 1}, false},
      {"to vesk from 12.5.12729", {TB_ADVANCED, 12, 5, 12729, 1}, {TB_VESK, 26, 1, 1, 1}, true},
      {"to vesk from cloud", {TB_CLOUD, 24, 1, 1, 1}, {TB_VESK, 26, 1, 1, 1}, true},
      {"to advanced 16 from 15.0.28035",
       {TB_ADVANCED, 15, 0, 28035, 1},
       {TB_ADVANCED, 16, 0, 1, 1},
       false},
      {"to advanced 16 from 15.0.28034",
       {TB_ADVANCED, 15, 0, 28034, 1},
       {TB_ADVANCED, 16, 0, 1, 1},
       true},
      {"12 to 15", {TB_ADVANCED, 12, 5, 1, 1}, {TB_ADVANCED, 15, 0, 1, 1}, false},
      {"12 to 14", {TB_ADVANCED, 12, 5, 1, 1}, {TB_ADVANCED, 14, 0, 1, 1}, true},
      {"15 to 17", {TB_ADVANCED, 15, 0, 1, 1}, {TB_ADVANCED, 17, 0, 1, 1}, true},
      {"16 to 17", {TB_ADVANCED, 16, 0, 1, 1}, {TB_ADVANCED, 17, 0, 1, 1}, false},
      {"16 to 18", {TB_ADVANCED, 16, 0, 1, 1}, {TB_ADVANCED, 18, 0, 1, 1}, true},
      {"11.4 to 12", {TB_ADVANCED, 11, 4, 1, 1}, {TB_ADVANCED, 12, 0, 1, 1}, true},
      {"11.5 to 12", {TB_ADVANCED, 11, 5, 1, 1}, {TB_ADVANCED, 12, 0, 1, 1}, false},
      {"downgrade", {TB_ADVANCED, 12, 5, 2, 1}, {TB_ADVANCED, 12, 5, 1, 1}, true},
      {"keldrin to keldrin", {TB_CLOUD, 25, 0, 1, 2}, {TB_CLOUD, 26, 0, 1, 2}, false},
      {"tolvane to keldrin", {TB_CLOUD, 25, 0, 1, 1}, {TB_CLOUD, 26, 0, 1, 2}, true},
      {"no vendor to keldrin", {TB_CLOUD, 25, 0, 1, 0}, {TB_CLOUD, 26, 0, 1, 2}, false},
  };
  for (const TargetRow& row : rows) {
    const ProductUpgradeInfo upgrade(row.installed, {}, row.current, false);
    EXPECT_EQ(upgrade.IsIncompatible(), row.incompatible) << row.name;
  }
  // The same pair as the first row, built again because the loop asks only about compatibility.
  const ProductUpgradeInfo toVesk({TB_ADVANCED, 12, 5, 12730, 1}, {}, {TB_VESK, 26, 1, 1, 1},
                                  false);
  EXPECT_TRUE(toVesk.IsEditionSwitch());
}

TEST(UpgradeRules, FeaturesOfTheInstalledProduct) {
  const ProductInfo cloud25{TB_CLOUD, 25, 10, 100, VENDOR_TOLVANE};
  const ProductUpgradeInfo upgrade(cloud25, {"KeepAndMendAgent", "ControlConsole"}, kThis, false);
  EXPECT_TRUE(upgrade.HasInstalledFeature("KeepAndMendAgent"));
  EXPECT_TRUE(upgrade.IsFeatureUpgradable("KeepAndMendAgent"));
  EXPECT_FALSE(upgrade.IsFeatureUpgradable("MySQLPlugin"));
  EXPECT_TRUE(upgrade.IsAgentUpgradable());
  EXPECT_TRUE(upgrade.CheckFeature("KeepAndMendAgent"));
  // The installed list has no such name; ControlConsole in it counts as the same feature.
  EXPECT_TRUE(upgrade.CheckFeature("TolvaneCentralizedManagementServer")) << "its former name";
  EXPECT_FALSE(upgrade.CheckFeature("OraclePlugin"));
  EXPECT_FALSE(upgrade.CheckFeature("MySQLPlugin"));

  const ProductUpgradeInfo old12({TB_CLOUD, 12, 0, 5, VENDOR_NONE}, {"KeepAndMendAgent"}, kThis,
                                 false);
  // Neither plugin is in the installed list, yet PcsPlugin passes for this 12.0 product and
  // OraclePlugin does not, so a missing name does not settle the answer by itself.
  EXPECT_TRUE(old12.CheckFeature("PcsPlugin"));
  EXPECT_FALSE(old12.CheckFeature("OraclePlugin"));

  // Being in the list is not enough for an upgrade: the versions must differ and the products must
  // be compatible as well. This case breaks the second condition, the next one the first.
  const ProductUpgradeInfo newer({TB_CLOUD, 26, 12, 1, VENDOR_TOLVANE}, {"KeepAndMendAgent"}, kThis,
                                 false);
  EXPECT_FALSE(newer.IsFeatureUpgradable("KeepAndMendAgent")) << "incompatible";
  const ProductUpgradeInfo same(kThis, {"KeepAndMendAgent"}, kThis, false);
  EXPECT_FALSE(same.IsFeatureUpgradable("KeepAndMendAgent")) << "no version change";
}

// With nothing to compare with (nothing installed, the same version, or no feature list),
// the special features count only when installed and every other feature counts.
TEST(UpgradeRules, SpecialFeaturesWithoutAComparison) {
  const char* const kSpecial[] = {"ThreatScanUnit", "MySQLPlugin", "DepotServer", "FleetMonitor"};
  const ProductUpgradeInfo fresh({TB_NONE, 0, 0, 0, VENDOR_NONE}, {}, kThis, false);
  // The version does change here; it is the empty feature list that leaves nothing to compare
  // with.
  const ProductUpgradeInfo noList({TB_CLOUD, 25, 1, 1, VENDOR_TOLVANE}, {}, kThis, false);
  for (const ProductUpgradeInfo* upgrade : {&fresh, &noList}) {
    for (const char* name : kSpecial) {
      EXPECT_TRUE(ProductUpgradeInfo::IsSpecialFeature(name));
      EXPECT_FALSE(upgrade->CheckFeature(name)) << name;
    }
    EXPECT_TRUE(upgrade->CheckFeature("KeepAndMendAgent"));
    EXPECT_TRUE(upgrade->CheckFeature("OraclePlugin"));
    EXPECT_FALSE(upgrade->IsFeatureUpgradable("KeepAndMendAgent"));
  }
  // The version is the same but the list is filled, so a special feature is judged by its presence
  // there.
  const ProductUpgradeInfo again(kThis, {"MySQLPlugin"}, kThis, false);
  EXPECT_TRUE(again.CheckFeature("MySQLPlugin"));
  EXPECT_FALSE(again.CheckFeature("DepotServer"));
  EXPECT_FALSE(ProductUpgradeInfo::IsSpecialFeature("KeepAndMendAgent"));
}

}  // namespace
