// Units of every kind for the value library's tests: each holds its value and a trait set
// (a Por::TraitsHolder, or a set that keeps the order traits were added in), counts how
// often it was visited, and is built by small functions that read like the tree:
//
//   UnitPtr unit = Comp(Prop("a", I16(-5)), Prop("b", Str(u"x")));
//   UnitPtr flagged = WithTrait(Bool(false), "Searchable", Bool(true));
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/por/por_view.h"
#include "config/por/traits_holder.h"

namespace por_test {

using Por::Name;
namespace View = Por::View;

class TestUnit : public View::Unit {
 public:
  TestUnit();
  void Accept(View::UnitReader& reader) const final {
    ++accepts;
    AcceptValue(reader);
  }
  const View::Traits& GetTraits() const override { return *traits_; }
  Por::Construction::Traits& MutableTraits() { return *traits_; }
  // Replaces the (still empty) trait set by one that keeps the order of Add.
  void UseUnsortedTraits();

  mutable int accepts = 0;

 protected:
  virtual void AcceptValue(View::UnitReader& reader) const = 0;

 private:
  std::unique_ptr<Por::Construction::Traits> traits_;
};

using UnitPtr = std::unique_ptr<TestUnit>;

class TestTrait final : public View::Trait {
 public:
  TestTrait(Name name, UnitPtr unit) : name_(std::move(name)), unit_(std::move(unit)) {}
  const Name& GetName() const override { return name_; }
  const View::Unit& GetUnit() const override { return *unit_; }

 private:
  Name name_;
  UnitPtr unit_;
};

template <typename T>
class ScalarUnit final : public TestUnit, public View::ScalarValue<T> {
 public:
  explicit ScalarUnit(T value) : value_(value) {}
  T GetValue() const override { return value_; }

 private:
  void AcceptValue(View::UnitReader& reader) const override {
    reader.Visit(static_cast<const View::ScalarValue<T>&>(*this));
  }
  T value_;
};

template <typename T>
class ComplexUnit final : public TestUnit, public View::ComplexValue<T> {
 public:
  explicit ComplexUnit(T value) : value_(std::move(value)) {}
  const T& GetValue() const override { return value_; }

 private:
  void AcceptValue(View::UnitReader& reader) const override {
    reader.Visit(static_cast<const View::ComplexValue<T>&>(*this));
  }
  T value_;
};

class NilUnit final : public TestUnit, public View::NilValue {
 private:
  void AcceptValue(View::UnitReader& reader) const override {
    reader.Visit(static_cast<const View::NilValue&>(*this));
  }
};

// A unit whose Accept visits nothing (kind index 17).
class NothingUnit final : public TestUnit {
 private:
  void AcceptValue(View::UnitReader&) const override {}
};

class ArrayUnit final : public TestUnit, public View::ArrayValue {
 public:
  explicit ArrayUnit(std::vector<UnitPtr> elements) : elements_(std::move(elements)) {}
  std::uint64_t GetSize() const override { return elements_.size(); }
  void GetAt(std::uint64_t index, Por::ItemProcessor<const View::Unit>& processor) const override;
  void ForEach(Por::ItemProcessor<const View::Unit>& processor) const override;
  int get_at_calls() const { return get_at_calls_; }

 private:
  void AcceptValue(View::UnitReader& reader) const override {
    reader.Visit(static_cast<const View::ArrayValue&>(*this));
  }
  std::vector<UnitPtr> elements_;
  mutable int get_at_calls_ = 0;
};

class TestProperty final : public View::Property {
 public:
  TestProperty(Name name, UnitPtr unit) : name_(std::move(name)), unit_(std::move(unit)) {}
  const Name& GetName() const override { return name_; }
  const View::Unit& GetUnit() const override { return *unit_; }

 private:
  Name name_;
  UnitPtr unit_;
};

// Properties in the order given; names looked up by their texts.
class CompositeUnit final : public TestUnit, public View::CompositeValue {
 public:
  explicit CompositeUnit(std::vector<std::unique_ptr<TestProperty>> properties)
      : properties_(std::move(properties)) {}
  void ForEachProperty(Por::ItemProcessor<const View::Property>& processor) const override;
  bool FindProperty(const Name& name,
                    Por::ItemProcessor<const View::Property>& processor) const override;

 private:
  void AcceptValue(View::UnitReader& reader) const override {
    reader.Visit(static_cast<const View::CompositeValue&>(*this));
  }
  std::vector<std::unique_ptr<TestProperty>> properties_;
};

// ---- builders ----------------------------------------------------------------------------

UnitPtr Nil();
UnitPtr Nothing();
UnitPtr Bool(bool value);
UnitPtr U8(std::uint8_t value);
UnitPtr I8(std::int8_t value);
UnitPtr U16(std::uint16_t value);
UnitPtr I16(std::int16_t value);
UnitPtr U32(std::uint32_t value);
UnitPtr I32(std::int32_t value);
UnitPtr U64(std::uint64_t value);
UnitPtr I64(std::int64_t value);
UnitPtr Dbl(double value);
UnitPtr Blob(std::vector<std::uint8_t> bytes);
UnitPtr GuidUnit(const Common::Guid& guid);
UnitPtr Str(Common::String text);
UnitPtr Err(Common::Error error);
UnitPtr ArrOf(std::vector<UnitPtr> elements);
UnitPtr CompOf(std::vector<std::unique_ptr<TestProperty>> properties);

template <typename... Units>
UnitPtr Arr(Units... elements) {
  std::vector<UnitPtr> list;
  (list.push_back(std::move(elements)), ...);
  return ArrOf(std::move(list));
}

inline std::unique_ptr<TestProperty> Prop(Name name, UnitPtr unit) {
  return std::make_unique<TestProperty>(std::move(name), std::move(unit));
}

template <typename... Properties>
UnitPtr Comp(Properties... properties) {
  std::vector<std::unique_ptr<TestProperty>> list;
  (list.push_back(std::move(properties)), ...);
  return CompOf(std::move(list));
}

// The unit with one more trait.
UnitPtr WithTrait(UnitPtr unit, Name name, UnitPtr value);
// The unit with a trait set that keeps the order of Add (set before any trait is added).
UnitPtr Unsorted(UnitPtr unit);

// A map stored as an array of {first: key, second: value} composites.
UnitPtr Pair(UnitPtr key, UnitPtr value);

// One unit of each kind 0 .. 16, with the given small number where the kind has one.
UnitPtr SampleOfKind(int kind, int number = 5);

// The names of the traits of a set, in the order ForEach offers them.
std::vector<std::string> TraitNames(const View::Traits& traits);

}  // namespace por_test
