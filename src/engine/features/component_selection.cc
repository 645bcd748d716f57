/*
 * Turns the package sets into a check list, lets the operator edit it and carries the answer into
 * the transaction. ShownSets builds one ordered vector of rows; the links, the width and the
 * dialog rows are derived from it, and Apply reads the returned marks by the same row numbers, so
 * the vector must stay unchanged between these calls. The object keeps references only: the sets,
 * the transaction and the upgrade information must outlive it.
 */
#include "engine/features/component_selection.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/diag/safe_assert.h"
#include "core/text/narrow_copy.h"
#include "core/text/string_helpers.h"
#include "engine/installer/installer.h"
#include "run/display/local_text.h"
#include "run/operator/operator.h"
#include "run/product/product_info.h"
#include "run/support/components.h"

namespace {

constexpr int kMostWidth = 78;

const char* Catalogue(MessageId id) { return LocalText(GetMessageStringW(id), kNoFitting); }

std::string Local(const Processor::String& text) {
  const std::unique_ptr<char[]> local = ToLocalMultibyte(text);
  return local != nullptr ? local.get() : "";
}

// The offered sets, in install.xml order.
std::vector<const PackageSet*> Offered(const PackageSetManager& sets) {
  std::vector<const PackageSet*> offered;
  for (const auto& set : sets.Sets()) {
    if (!set->baseFeature && set->id != "DepotServer") offered.push_back(set.get());
  }
  return offered;
}

// Each offered set's parent: the last of its required ids that names another offered set.
std::vector<int> Parents(const std::vector<const PackageSet*>& offered) {
  // -1 marks a root. Later matches overwrite earlier ones, so "A, B" gives B as the parent when
  // both are offered, while an id outside the offered sets, such as a base feature, changes
  // nothing.
  std::vector<int> parents(offered.size(), -1);
  for (std::size_t i = 0; i < offered.size(); ++i) {
    std::vector<std::string> pieces;
    for (const std::string& raw : SplitByChar(offered[i]->requiredIds, ',', pieces)) {
      const std::string id = TrimBlanks(raw);
      for (std::size_t j = 0; j < offered.size() && !id.empty(); ++j) {
        // Without the test j != i, a set that names itself would become its own parent and never
        // be reached from a root.
        if (j != i && offered[j]->id == id) parents[i] = static_cast<int>(j);
      }
    }
  }
  return parents;
}

// Goes depth first, the parent before its children and siblings in offered order. The recursion
// ends because a set has at most one parent and the walk starts at a set without one; members of a
// cycle are never reached.
void Walk(const std::vector<const PackageSet*>& offered, const std::vector<int>& parents, int node,
          int depth, std::vector<std::pair<int, int>>& order) {
  order.emplace_back(node, depth);
  for (std::size_t child = 0; child < offered.size(); ++child) {
    if (parents[child] == node) Walk(offered, parents, static_cast<int>(child), depth + 1, order);
  }
}

}  // namespace

ComponentSelection::ComponentSelection(const PackageSetManager& sets,
                                       InstallTransaction& transaction,
                                       const ProductUpgradeInfo& upgrade)
    : sets_(sets), transaction_(transaction), upgrade_(upgrade) {}

ComponentSelection::ComponentSelection(Installer& installer)
    : ComponentSelection(installer.PackageSets(), installer.MainTransaction(),
                         installer.UpgradeInfo()) {}

std::vector<ComponentSelection::Shown> ComponentSelection::ShownSets() const {
  const std::vector<const PackageSet*> offered = Offered(sets_);
  const std::vector<int> parents = Parents(offered);
  std::vector<std::pair<int, int>> order;
  for (std::size_t root = 0; root < offered.size(); ++root) {
    if (parents[root] < 0) Walk(offered, parents, static_cast<int>(root), 0, order);
  }
  std::vector<Shown> shown;
  for (const auto& [index, depth] : order) {
    const PackageSet* set = offered[static_cast<std::size_t>(index)];
    // A lone row is marked without a look at detection or level. Otherwise the set must be
    // detected and its level at most 100, which is also the default, so level 101 starts cleared.
    const bool marked =
        order.size() == 1 || (IsAgentFeatureDetected(set->id, upgrade_) && set->level < 101);
    shown.push_back({set, depth, marked});
  }
  return shown;
}

std::vector<CheckListLink> ComponentSelection::Links(const std::vector<Shown>& shown) const {
  // Row numbers by set id; emplace keeps the first row should an id occur twice.
  std::map<std::string, std::size_t> rows;
  for (std::size_t row = 0; row < shown.size(); ++row) rows.emplace(shown[row].set->id, row);
  // Drops repeated pairs, which arise when several requirements lead to the same two rows, and
  // gives the links a fixed order.
  std::set<std::pair<std::size_t, std::size_t>> links;
  for (const Shown& item : shown) {
    for (const Package* package : item.set->packages) {
      // The link starts at the row named like the package, so a listed package without a row of
      // that name adds none.
      const auto source = rows.find(NarrowString(package->GetName().ToCommon().c_str()));
      if (source == rows.end()) continue;
      DependencyList requirements;
      package->GetRequires(requirements);
      for (const auto& requirement : requirements) {
        const auto target = rows.find(NarrowString(requirement->GetName().ToCommon().c_str()));
        if (target != rows.end() && target->second != source->second) {
          links.emplace(source->second, target->second);
        }
      }
    }
  }
  std::vector<CheckListLink> result;
  for (const auto& [source, target] : links) result.push_back({source, target});
  return result;
}

int ComponentSelection::ListWidth(const std::vector<Shown>& shown) {
  int title = 0;
  int depth = 0;
  for (const Shown& item : shown) {
    const std::string text = Local(item.set->title);
    title = std::max(title, TextDisplayWidthOrZero(text.c_str(), text.size()));
    depth = std::max(depth, item.depth);
  }
  // The longest title and the greatest depth may come from different rows. A title of 40 columns
  // and depth 1 give 40 + 4 + 6 = 50; 72 columns would give 82 and are held to 78.
  return std::min(title + 4 * depth + 6, kMostWidth);
}

void ComponentSelection::Apply(const std::vector<Shown>& shown, const std::vector<bool>& marks) {
  for (std::size_t row = 0; row < shown.size() && row < marks.size(); ++row) {
    const PackageSet& set = *shown[row].set;
    // A cleared row leads to a removal only if it was marked at first; one that started cleared is
    // left alone even when its feature is installed.
    if (marks[row]) {
      transaction_.AddPackageSet(set, set.registryEntries);
    } else if (shown[row].marked && upgrade_.HasInstalledFeature(set.id)) {
      transaction_.AddPackageSetForRemoval(set);
    }
  }
}

int ComponentSelection::Run() {
  Setup::Operator& op = Setup::CurrentOperator();
  // Without an interactive operator the result is that of a cancelled dialog, and the transaction
  // stays untouched.
  if (!op.Interactive()) {
    MV_SAFE_ASSERT_AT("TextScreenActive", __FILE__);
    return 1;
  }
  const std::vector<Shown> shown = ShownSets();
  Setup::CheckListChoice choice;
  choice.title = Catalogue(MSG_COMPONENT_SELECTION);
  choice.text = Catalogue(MSG_COMPONENT_SELECTION_TEXT);
  choice.width = ListWidth(shown);
  for (const Shown& item : shown) {
    choice.rows.push_back(
        {Local(item.set->title), item.depth, item.marked, Local(item.set->description)});
  }
  choice.links = Links(shown);
  choice.descriptionButton = Catalogue(MSG_UI_OK);
  choice.nothingChecked = {Catalogue(MSG_UI_MESSAGE), Catalogue(MSG_SELECT_COMPONENTS),
                           Catalogue(MSG_UI_OK)};
  const std::optional<std::vector<bool>> marks = op.ChooseFromList(choice);
  // Returning before Apply leaves the transaction as it was.
  if (!marks) return 1;
  Apply(shown, *marks);
  return 0;
}
