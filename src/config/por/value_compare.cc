// The two value operations over the double dispatch: equality and the three-way order.
#include "config/por/value_compare.h"

#include <optional>

#include "config/por/binary_value_operation.h"
#include "config/por/walkers.h"

namespace Por::Util {
namespace {

using Guid = Common::GuidTemplate<Common::LittleEndian>;

template <typename T>
bool ValueLess(const T& a, const T& b) {
  return a < b;  // unsigned bytes and code units, prefixes first, IEEE for double
}

// Data1 to Data3 as numbers, then the Data4 bytes in storage order.
bool ValueLess(const Guid& a, const Guid& b) {
  if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
  if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
  if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
  }
  return false;
}

// -1 when less, otherwise 1 when the values differ; each test reads the values afresh.
template <typename View>
int Order(const View& v, const View& w) {
  if (ValueLess(v.GetValue(), w.GetValue())) return -1;
  return v.GetValue() == w.GetValue() ? 0 : 1;
}

// Different kinds: the kind indices decide, and never give 0.
template <typename L, typename R>
int KindOrder(const L& v, const R& w) {
  GetValueTypeIndexVisitor left;
  GetValueTypeIndexVisitor right;
  left.Visit(v);
  right.Visit(w);
  return left.index >= right.index ? 1 : -1;
}

struct ValueComparator {
  std::optional<bool>& result;

  void Same(const View::NilValue&, const View::NilValue&) { result = true; }
  template <typename T>
  void Same(const View::ScalarValue<T>& v, const View::ScalarValue<T>& w) {
    result = v.GetValue() == w.GetValue();
  }
  template <typename T>
  void Same(const View::ComplexValue<T>& v, const View::ComplexValue<T>& w) {
    result = v.GetValue() == w.GetValue();
  }
  void Same(const View::ErrorValue& v, const View::ErrorValue& w) {
    result = CompareErrorValues(v, w) == 0;
  }
  void Same(const View::ArrayValue& v, const View::ArrayValue& w) { result = ArraysEqual(v, w); }
  void Same(const View::CompositeValue& v, const View::CompositeValue& w) {
    result = CompositesEqual(v, w);
  }
  template <typename L, typename R>
  void Mixed(const L&, const R&) {
    result = false;
  }
};

struct PerformValueCompare {
  std::optional<int>& result;

  void Same(const View::NilValue&, const View::NilValue&) { result = 0; }
  template <typename T>
  void Same(const View::ScalarValue<T>& v, const View::ScalarValue<T>& w) {
    result = Order(v, w);
  }
  template <typename T>
  void Same(const View::ComplexValue<T>& v, const View::ComplexValue<T>& w) {
    result = Order(v, w);
  }
  void Same(const View::ErrorValue& v, const View::ErrorValue& w) {
    result = CompareErrorValues(v, w);
  }
  void Same(const View::ArrayValue& v, const View::ArrayValue& w) { result = CompareArrays(v, w); }
  void Same(const View::CompositeValue& v, const View::CompositeValue& w) {
    result = CompareComposites(v, w);
  }
  template <typename L, typename R>
  void Mixed(const L& v, const R& w) {
    result = KindOrder(v, w);
  }
};

}  // namespace

bool ValuesEqual(const View::Unit& left, const View::Unit& right) {
  std::optional<bool> result;
  ValueComparator operation{result};
  BinaryValueOperation::Run(operation, left, right);
  return result.value_or(false);  // a unit that visits nothing equals nothing
}

int CompareValues(const View::Unit& left, const View::Unit& right) {
  std::optional<int> result;
  PerformValueCompare operation{result};
  const bool left_visited = BinaryValueOperation::Run(operation, left, right);
  if (result) return *result;
  // Kind 17 sorts after every kind: after the right one when the left visited nothing
  // (also against another such unit), before the left one when only the right did.
  return left_visited ? -1 : 1;
}

}  // namespace Por::Util
