// Reading a unit tree: typed value getters with a choice of what a unit of another kind
// gives (a thrown type mismatch or the caller's fail-safe value), the property of a
// composite, the element of a map-like unit (a composite, or an array of {first, second}
// pairs keyed by the string "first"), and a reader that insists on a composite.
//
//   const Common::String& text = Por::Util::GetString(unit);       // throws on a mismatch
//   const Por::View::Unit* port = Por::Util::FindElement(&map, "port");
#pragma once

#include <utility>

#include "config/por/por_errors.h"
#include "config/por/por_visitors.h"

namespace Por::Util {

namespace TypeMismatchHandlers {
// Another kind throws Por::ModuleError 0xFA000A.
struct Throw {};
// Another kind gives the caller's fail-safe value.
struct ReturnFailSafeValue {};
}  // namespace TypeMismatchHandlers

namespace Detail {

struct ComplexValueTag {};

// The value getter of one complex kind, run through a UnitVisitorAdaptor.
template <typename T, typename Tag, typename Policy>
class UnitValueGetter;

template <typename T, typename Policy>
class UnitValueGetter<T, ComplexValueTag, Policy> {
 public:
  UnitValueGetter() = default;
  explicit UnitValueGetter(const T& fail_safe) : fail_safe_(&fail_safe) {}

  void Visit(const View::ComplexValue<T>& value) { result = &value.GetValue(); }
  template <typename Other>
  void Visit(const Other&) {
    if constexpr (std::is_same_v<Policy, TypeMismatchHandlers::Throw>) {
      ThrowTypeMismatch(View::kKindIndexOf<View::ComplexValue<T>>, View::kKindIndexOf<Other>);
    } else {
      result = fail_safe_;
    }
  }
  const T* result = nullptr;

 private:
  const T* fail_safe_ = nullptr;
};

}  // namespace Detail

// The value of a complex kind (blob, guid, string, error); another kind throws.
template <typename T>
const T& GetComplexValue(const View::Unit& unit) {
  Detail::UnitValueGetter<T, Detail::ComplexValueTag, TypeMismatchHandlers::Throw> getter;
  View::Detail::UnitVisitorAdaptor<decltype(getter)> reader(getter);
  unit.Accept(reader);
  if (getter.result == nullptr)
    Detail::ThrowTypeMismatch(View::kKindIndexOf<View::ComplexValue<T>>, Kind::kNone);
  return *getter.result;
}

// The same, with `fail_safe` for another kind (and for a unit that visits nothing).
template <typename T>
const T& GetComplexValue(const View::Unit& unit, const T& fail_safe) {
  Detail::UnitValueGetter<T, Detail::ComplexValueTag, TypeMismatchHandlers::ReturnFailSafeValue>
      getter(fail_safe);
  View::Detail::UnitVisitorAdaptor<decltype(getter)> reader(getter);
  unit.Accept(reader);
  return getter.result != nullptr ? *getter.result : fail_safe;
}

inline const Common::String& GetString(const View::Unit& unit) {
  return GetComplexValue<Common::String>(unit);
}
inline const Common::String& GetString(const View::Unit& unit, const Common::String& fail_safe) {
  return GetComplexValue<Common::String>(unit, fail_safe);
}

// The composite's property of that name, or null.
const View::Property* FindProperty(const View::CompositeValue& composite, const Name& name);

// The unit stored under `name` in a composite or a map-like array; null for a null unit,
// another kind, or no such element. In an array the first element whose key matches ends
// the search, also when it has no "second".
const View::Unit* FindElement(const View::Unit* unit, const Name& name);

}  // namespace Por::Util

namespace Por {

// Looks a property of a composite up; any other kind throws the type mismatch (expected
// composite) as a plain Common::Error.
class ConstCompositeReader final : public View::TypeMismatchThrowingVisitor {
 public:
  explicit ConstCompositeReader(Name name)
      : View::TypeMismatchThrowingVisitor(Kind::kComposite), name_(std::move(name)) {}
  using View::TypeMismatchThrowingVisitor::Visit;
  void Visit(const View::CompositeValue& composite) override {
    property = Util::FindProperty(composite, name_);
  }
  const View::Property* property = nullptr;

 private:
  Name name_;
};

}  // namespace Por
