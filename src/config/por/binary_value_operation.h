// Por::Util::BinaryValueOperation: the double dispatch of an operation over the values of
// two units. The left unit is visited to learn its kind and value; a resolver of that kind
// then visits the right unit and the operation runs on the two typed views. An operation
// provides Same(v, w) for two views of one kind and Mixed(v, w) for views of two kinds;
// everything lives in the caller's frame.
//
//   struct Equal { bool& result; template <class V> void Same(const V&, const V&); ... };
//   bool result = false;
//   Equal op{result};
//   BinaryValueOperation::Run(op, left, right);
#pragma once

#include <type_traits>

#include "config/por/por_visitors.h"

namespace Por::Util::BinaryValueOperation {

// The operation and the left value view, for the resolver that visits the right unit.
template <typename Operation, typename LeftView>
struct ValuePair {
  Operation& operation;
  const LeftView& left;
  template <typename RightView>
  void Visit(const RightView& right) {
    if constexpr (std::is_same_v<LeftView, RightView>) {
      operation.Same(left, right);
    } else {
      operation.Mixed(left, right);
    }
  }
};

template <typename Operation, typename LeftView>
class RightResolver final
    : public View::Detail::UnitVisitorAdaptor<ValuePair<Operation, LeftView>> {
 public:
  explicit RightResolver(ValuePair<Operation, LeftView>& pair)
      : View::Detail::UnitVisitorAdaptor<ValuePair<Operation, LeftView>>(pair) {}
};

// The operation and the right unit, for the resolver that visits the left unit.
template <typename Operation, typename UnitView>
struct OperationState {
  Operation& operation;
  UnitView& right;
  bool left_visited = false;
  template <typename LeftView>
  void Visit(const LeftView& left) {
    left_visited = true;
    ValuePair<Operation, LeftView> pair{operation, left};
    RightResolver<Operation, LeftView> resolver(pair);
    right.Accept(resolver);
  }
};

template <typename Operation, typename UnitView = const View::Unit>
class LeftResolver final
    : public View::Detail::UnitVisitorAdaptor<OperationState<Operation, UnitView>> {
 public:
  explicit LeftResolver(OperationState<Operation, UnitView>& state)
      : View::Detail::UnitVisitorAdaptor<OperationState<Operation, UnitView>>(state) {}
};

// Runs the operation on the two units; true when the left unit visited a kind (a unit
// whose Accept visits nothing leaves the operation's result untouched).
template <typename Operation, typename UnitView>
bool Run(Operation& operation, UnitView& left, UnitView& right) {
  OperationState<Operation, UnitView> state{operation, right};
  LeftResolver<Operation, UnitView> resolver(state);
  left.Accept(resolver);
  return state.left_visited;
}

}  // namespace Por::Util::BinaryValueOperation
