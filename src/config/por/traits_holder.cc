/*
 * Keeps owned traits in one sorted vector, so every lookup is a binary search. Add searches with
 * the full order of name and value, while ForEachNamed and Remove search by name alone, which
 * works because traits of one name lie next to each other. Until the first Add there is no list,
 * and the other methods treat that as an empty set.
 */
#include "config/por/traits_holder.h"

#include <algorithm>
#include <cstring>

#include "config/por/por_errors.h"
#include "config/por/por_errors_impl.h"
#include "config/por/unit_order.h"
#include "core/catalogue/message_ids.h"

namespace Por {
namespace {

constexpr const char* kSource = "enterprise/common/por/traits_holder";

using TraitPointer = std::unique_ptr<View::Trait>;

// equal_range compares element with key and key with element, so both argument orders are needed.
struct NameOrder {
  bool operator()(const TraitPointer& trait, const char* name) const {
    return std::strcmp(trait->GetName().Text(), name) < 0;
  }
  bool operator()(const char* name, const TraitPointer& trait) const {
    return std::strcmp(name, trait->GetName().Text()) < 0;
  }
};

// (name, value): names by strcmp, then the values' unit order.
struct TraitOrder {
  bool operator()(const TraitPointer& a, const View::Trait* b) const { return Less(*a, *b); }
  bool operator()(const View::Trait* a, const TraitPointer& b) const { return Less(*a, *b); }
  static bool Less(const View::Trait& a, const View::Trait& b) {
    const int names = CompareNames(a.GetName(), b.GetName());
    if (names != 0) return names < 0;
    return Util::UnitLess(a.GetUnit(), b.GetUnit());
  }
};

}  // namespace

// A true from the processor ends the walk. The processor must not add or remove traits here, as
// that would invalidate the loop's iterators.
void TraitsHolder::ForEach(ItemProcessor<const View::Trait>& processor) const {
  if (!traits_) return;
  for (const TraitPointer& trait : *traits_) {
    if (processor.Process(*trait)) return;
  }
}

void TraitsHolder::ForEachNamed(const Name& name,
                                ItemProcessor<const View::Trait>& processor) const {
  if (!traits_) return;
  const auto range = std::equal_range(traits_->begin(), traits_->end(), name.Text(), NameOrder{});
  for (auto it = range.first; it != range.second; ++it) {
    if (processor.Process(**it)) return;
  }
}

void TraitsHolder::Add(std::unique_ptr<View::Trait> trait) {
  if (!traits_) traits_ = std::make_unique<TraitList>();
  if (!trait) {
    throw ModuleError(
        Detail::MakeError(kNullUnitError, MSG_POR_NULL_UNITS, {}, MV_SITE("Add"), true));
  }
  // An empty range marks the insertion point: with "A" and "C" held, "B" gives an empty range at
  // "C" and is inserted before it.
  const auto range = std::equal_range(traits_->begin(), traits_->end(), trait.get(), TraitOrder{});
  if (range.first != range.second) return;  // already present: the new one goes
  traits_->insert(range.first, std::move(trait));
}

std::uint32_t TraitsHolder::Remove(const Name& name) {
  if (!traits_) return 0;
  const auto range = std::equal_range(traits_->begin(), traits_->end(), name.Text(), NameOrder{});
  // Counted before the erase, which invalidates both iterators.
  const auto count = static_cast<std::uint32_t>(range.second - range.first);
  traits_->erase(range.first, range.second);
  return count;
}

}  // namespace Por
