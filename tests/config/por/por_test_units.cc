/*
 * Implements the test units and the functions that build them. A builder wraps a value in a unit,
 * and containers take over their children, so a nested call yields a tree owned by its root.
 * Readers get at the contents through processors: the walks offer one item at a time and stop when
 * Process returns true. Traits go into the unit's own set, either the sorted holder a unit starts
 * with or a set that keeps the order of adding. That choice has to be made before the first trait
 * is added.
 */
#include "config/por/por_test_units.h"

#include <algorithm>
#include <cstring>

namespace por_test {
namespace {

// Traits in the order they were added, duplicates kept.
class UnsortedTraits final : public Por::Construction::Traits {
 public:
  // Offers traits in insertion order until Process returns true.
  void ForEach(Por::ItemProcessor<const View::Trait>& processor) const override {
    for (const auto& trait : traits_) {
      if (processor.Process(*trait)) return;
    }
  }
  void ForEachNamed(const Name& name,
                    Por::ItemProcessor<const View::Trait>& processor) const override {
    for (const auto& trait : traits_) {
      // The name is tested first, so the processor sees matching traits only and a trait of
      // another name cannot end the walk.
      if (trait->GetName() == name && processor.Process(*trait)) return;
    }
  }
  void Add(std::unique_ptr<View::Trait> trait) override { traits_.push_back(std::move(trait)); }
  std::uint32_t Remove(const Name& name) override {
    const auto before = traits_.size();
    // Erases all traits of the name; the change in size gives the number removed, 0 if there was
    // none.
    std::erase_if(traits_, [&](const auto& trait) { return trait->GetName() == name; });
    return static_cast<std::uint32_t>(before - traits_.size());
  }

 private:
  std::vector<std::unique_ptr<View::Trait>> traits_;
};

class NameCollector final : public Por::ItemProcessor<const View::Trait> {
 public:
  bool Process(const View::Trait& trait) override {
    names.emplace_back(trait.GetName().Text());
    // False lets the walk go on, so the names of the whole set are collected.
    return false;
  }
  std::vector<std::string> names;
};

}  // namespace

TestUnit::TestUnit() : traits_(std::make_unique<Por::TraitsHolder>()) {}

// Drops the current set with whatever it holds instead of moving its traits over, so it belongs
// before the first Add.
void TestUnit::UseUnsortedTraits() { traits_ = std::make_unique<UnsortedTraits>(); }

// An index past the end offers nothing. The call is still counted, and the result of Process is
// ignored because there is no next element to stop.
void ArrayUnit::GetAt(std::uint64_t index, Por::ItemProcessor<const View::Unit>& processor) const {
  ++get_at_calls_;
  if (index < elements_.size()) processor.Process(*elements_[index]);
}

void ArrayUnit::ForEach(Por::ItemProcessor<const View::Unit>& processor) const {
  for (const UnitPtr& element : elements_) {
    if (processor.Process(*element)) return;
  }
}

void CompositeUnit::ForEachProperty(Por::ItemProcessor<const View::Property>& processor) const {
  for (const auto& property : properties_) {
    if (processor.Process(*property)) return;
  }
}

// Offers the first property of the name only, so a duplicate later in the list is not reached.
// True means the name was found, whatever Process returned.
bool CompositeUnit::FindProperty(const Name& name,
                                 Por::ItemProcessor<const View::Property>& processor) const {
  for (const auto& property : properties_) {
    if (property->GetName() == name) {
      processor.Process(*property);
      return true;
    }
  }
  return false;
}

UnitPtr Nil() { return std::make_unique<NilUnit>(); }
UnitPtr Nothing() { return std::make_unique<NothingUnit>(); }
UnitPtr Bool(bool value) { return std::make_unique<ScalarUnit<bool>>(value); }
UnitPtr U8(std::uint8_t value) { return std::make_unique<ScalarUnit<std::uint8_t>>(value); }
UnitPtr I8(std::int8_t value) { return std::make_unique<ScalarUnit<std::int8_t>>(value); }
UnitPtr U16(std::uint16_t value) { return std::make_unique<ScalarUnit<std::uint16_t>>(value); }
UnitPtr I16(std::int16_t value) { return std::make_unique<ScalarUnit<std::int16_t>>(value); }
UnitPtr U32(std::uint32_t value) { return std::make_unique<ScalarUnit<std::uint32_t>>(value); }
UnitPtr I32(std::int32_t value) { return std::make_unique<ScalarUnit<std::int32_t>>(value); }
UnitPtr U64(std::uint64_t value) { return std::make_unique<ScalarUnit<std::uint64_t>>(value); }
UnitPtr I64(std::int64_t value) { return std::make_unique<ScalarUnit<std::int64_t>>(value); }
UnitPtr Dbl(double value) { return std::make_unique<ScalarUnit<double>>(value); }
UnitPtr Blob(std::vector<std::uint8_t> bytes) {
  return std::make_unique<ComplexUnit<std::vector<std::uint8_t>>>(std::move(bytes));
}
UnitPtr GuidUnit(const Common::Guid& guid) {
  return std::make_unique<ComplexUnit<Common::Guid>>(guid);
}
UnitPtr Str(Common::String text) {
  return std::make_unique<ComplexUnit<Common::String>>(std::move(text));
}
UnitPtr Err(Common::Error error) {
  return std::make_unique<ComplexUnit<Common::Error>>(std::move(error));
}
UnitPtr ArrOf(std::vector<UnitPtr> elements) {
  return std::make_unique<ArrayUnit>(std::move(elements));
}
UnitPtr CompOf(std::vector<std::unique_ptr<TestProperty>> properties) {
  return std::make_unique<CompositeUnit>(std::move(properties));
}

// Changes the unit it was given and hands the same object back, so calls can be nested to add
// several traits.
UnitPtr WithTrait(UnitPtr unit, Name name, UnitPtr value) {
  unit->MutableTraits().Add(std::make_unique<TestTrait>(std::move(name), std::move(value)));
  return unit;
}

UnitPtr Unsorted(UnitPtr unit) {
  unit->UseUnsortedTraits();
  return unit;
}

UnitPtr Pair(UnitPtr key, UnitPtr value) {
  return Comp(Prop("first", std::move(key)), Prop("second", std::move(value)));
}

// The case numbers are the library's kind indices. The number is cut to fit the kind; any kind
// outside 0 to 16 gives the unit that visits nothing.
UnitPtr SampleOfKind(int kind, int number) {
  // Keeps the low 8 bits, so 300 becomes 44 in the cases that use n, while I32, I64 and Dbl take
  // the number whole.
  const auto n = static_cast<std::uint8_t>(number);
  switch (kind) {
    case 0:
      return Nil();
    case 1:
      // Only two values exist here, so odd numbers give true and even ones false.
      return Bool(number % 2 != 0);
    case 2:
      return U8(n);
    case 3:
      return I8(static_cast<std::int8_t>(number));
    case 4:
      return U16(n);
    case 5:
      return I16(static_cast<std::int16_t>(number));
    case 6:
      return U32(n);
    case 7:
      return I32(number);
    case 8:
      return U64(n);
    case 9:
      return I64(number);
    case 10:
      return Dbl(number);
    case 11:
      return Blob({n});
    case 12: {
      Common::Guid guid;
      guid.Data1 = n;
      return GuidUnit(guid);
    }
    case 13:
      // One letter counted from 'a': the default 5 gives "f".
      return Str(Common::String(1, static_cast<char16_t>(u'a' + number)));
    case 14:
      // The offset keeps the code away from 0, which compares equal to success; 5 gives 0x10005.
      return Err(Common::Error(0x10000u + n, Common::ErrorSite{}));
    case 15:
      return Arr(U32(n));
    case 16:
      return Comp(Prop("a", U32(n)));
    default:
      return Nothing();
  }
}

std::vector<std::string> TraitNames(const View::Traits& traits) {
  NameCollector collector;
  traits.ForEach(collector);
  return collector.names;
}

}  // namespace por_test
