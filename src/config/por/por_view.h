// The value library's view of structured data: a unit holds one value of one of seventeen
// kinds and a set of named traits; a composite holds named properties, an array ordered
// units, and every property and trait value is a unit again. Consumers see units only
// through these interfaces and walk them with a UnitReader (one Visit per kind) and item
// processors (true from Process stops a walk).
//
//   class Printer : public Por::View::NullVisitor { ... void Visit(const StringValue&) ... };
//   unit.Accept(printer);
#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "config/por/por_name.h"
#include "core/base/non_copyable.h"
#include "core/crypto/guid.h"
#include "core/error/error.h"
#include "core/text/common_string.h"

namespace Por {

// One walk step over items of one kind (units, properties or traits): true when the item
// was handled and the walk stops, false to go on.
template <typename Item>
class ItemProcessor : public Common::NonCopyable {
 public:
  virtual ~ItemProcessor() = default;
  virtual bool Process(Item& item) = 0;
};

namespace View {

class UnitReader;
class Traits;

class Unit {
 public:
  virtual ~Unit() = default;
  // Calls exactly one Visit of the reader, the one of the unit's kind.
  virtual void Accept(UnitReader& reader) const = 0;
  virtual const Traits& GetTraits() const = 0;
};

class Property {
 public:
  virtual ~Property() = default;
  virtual const Name& GetName() const = 0;
  virtual const Unit& GetUnit() const = 0;
};

// Owned by its trait set, which destroys it through this destructor.
class Trait {
 public:
  virtual ~Trait() = default;
  virtual const Name& GetName() const = 0;
  virtual const Unit& GetUnit() const = 0;
};

// A read-only trait set.
class Traits : public Common::NonCopyable {
 public:
  virtual ~Traits() = default;
  // Offers the traits in the set's order until the processor returns true.
  virtual void ForEach(ItemProcessor<const Trait>& processor) const = 0;
  // The same over the traits of that name only.
  virtual void ForEachNamed(const Name& name, ItemProcessor<const Trait>& processor) const = 0;
};

class NilValue {
 public:
  virtual ~NilValue() = default;
};

template <typename T>
class ScalarValue {
 public:
  virtual ~ScalarValue() = default;
  virtual T GetValue() const = 0;
};

template <typename T>
class ComplexValue {
 public:
  virtual ~ComplexValue() = default;
  virtual const T& GetValue() const = 0;
};

class ArrayValue {
 public:
  virtual ~ArrayValue() = default;
  virtual std::uint64_t GetSize() const = 0;
  // Offers the element at the index (nothing when there is none).
  virtual void GetAt(std::uint64_t index, ItemProcessor<const Unit>& processor) const = 0;
  // Offers the elements in index order until the processor returns true.
  virtual void ForEach(ItemProcessor<const Unit>& processor) const = 0;
};

class CompositeValue {
 public:
  virtual ~CompositeValue() = default;
  // Offers each property until the processor returns true.
  virtual void ForEachProperty(ItemProcessor<const Property>& processor) const = 0;
  // Offers the property of that name, if there is one; true when it exists.
  virtual bool FindProperty(const Name& name, ItemProcessor<const Property>& processor) const = 0;
};

using BooleanValue = ScalarValue<bool>;
using ByteValue = ScalarValue<std::uint8_t>;
using SByteValue = ScalarValue<std::int8_t>;
using WordValue = ScalarValue<std::uint16_t>;
using SWordValue = ScalarValue<std::int16_t>;
using DWordValue = ScalarValue<std::uint32_t>;
using SDWordValue = ScalarValue<std::int32_t>;
using QWordValue = ScalarValue<std::uint64_t>;
using SQWordValue = ScalarValue<std::int64_t>;
using DoubleValue = ScalarValue<double>;
using BlobValue = ComplexValue<std::vector<std::uint8_t>>;
using GuidValue = ComplexValue<Common::GuidTemplate<Common::LittleEndian>>;
using StringValue = ComplexValue<Common::String>;
using ErrorValue = ComplexValue<Common::Error>;

// The value views in kind-index order (nil 0 ... composite 16).
#define MV_POR_VALUE_VIEWS(X) \
  X(NilValue)                 \
  X(BooleanValue)             \
  X(ByteValue)                \
  X(SByteValue)               \
  X(WordValue)                \
  X(SWordValue)               \
  X(DWordValue)               \
  X(SDWordValue)              \
  X(QWordValue)               \
  X(SQWordValue)              \
  X(DoubleValue)              \
  X(BlobValue) X(GuidValue) X(StringValue) X(ErrorValue) X(ArrayValue) X(CompositeValue)

#define MV_POR_VIEW_TYPE(view) , view
using ValueViews = std::tuple<void MV_POR_VALUE_VIEWS(MV_POR_VIEW_TYPE)>;
#undef MV_POR_VIEW_TYPE

namespace Detail {
template <typename V, std::size_t I = 1>
constexpr int IndexOfView() {
  if constexpr (std::is_same_v<std::tuple_element_t<I, ValueViews>, V>) {
    return static_cast<int>(I) - 1;
  } else {
    return IndexOfView<V, I + 1>();
  }
}
}  // namespace Detail

// The kind index of a value view type, and the view type of a kind index.
template <typename V>
inline constexpr int kKindIndexOf = Detail::IndexOfView<V>();
template <int Index>
using ViewOfKind = std::tuple_element_t<static_cast<std::size_t>(Index) + 1, ValueViews>;

// The visitor of units: one Visit per kind.
class UnitReader : public Common::NonCopyable {
 public:
  virtual ~UnitReader() = default;
#define MV_POR_DECLARE_VISIT(view) virtual void Visit(const view& value) = 0;
  MV_POR_VALUE_VIEWS(MV_POR_DECLARE_VISIT)
#undef MV_POR_DECLARE_VISIT
};

}  // namespace View

namespace Modification {
// A trait set that can change: Add takes ownership of the trait; Remove drops every trait
// of the name and returns how many.
class Traits : public View::Traits {
 public:
  virtual void Add(std::unique_ptr<View::Trait> trait) = 0;
  virtual std::uint32_t Remove(const Name& name) = 0;
};
}  // namespace Modification

namespace Construction {
// The trait set a unit is built with.
class Traits : public Modification::Traits {};
}  // namespace Construction

}  // namespace Por
