// Por::TraitsHolder, the value library's trait set: it owns its traits and keeps them
// sorted by name (strcmp, so "B" before "a") and, within a name, by the unit order of
// their values. A trait with the name and a value already present is dropped.
//
//   Por::TraitsHolder traits;
//   traits.Add(std::make_unique<MyTrait>("Searchable", ...));
//   traits.Remove("Searchable");   // the number removed
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "config/por/por_view.h"

namespace Por {

class TraitsHolder final : public Construction::Traits {
 public:
  TraitsHolder() = default;
  ~TraitsHolder() override = default;

  void ForEach(ItemProcessor<const View::Trait>& processor) const override;
  void ForEachNamed(const Name& name, ItemProcessor<const View::Trait>& processor) const override;
  // A null trait throws Por::ModuleError 0xFA000B; an error while values are compared
  // passes through and the trait is dropped. The set is unchanged in both cases.
  void Add(std::unique_ptr<View::Trait> trait) override;
  std::uint32_t Remove(const Name& name) override;

 private:
  using TraitList = std::vector<std::unique_ptr<View::Trait>>;
  std::unique_ptr<TraitList> traits_;  // null until the first Add
};

}  // namespace Por
