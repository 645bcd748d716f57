// The stock unit readers: NullVisitor (every Visit does nothing), the type-checking
// TypeMismatchThrowingVisitor with its array form, the array-element walker, and
// Detail::UnitVisitorAdaptor, which forwards the seventeen visits to a plain handler's
// Visit functions (a template or overloads).
//
//   struct KindRecorder { int index = 17; template <class V> void Visit(const V&) { ... } };
//   KindRecorder recorder;
//   Por::View::Detail::UnitVisitorAdaptor<KindRecorder> reader(recorder);
//   unit.Accept(reader);
#pragma once

#include "config/por/por_kinds.h"
#include "config/por/por_view.h"

namespace Por::View {

class NullVisitor : public UnitReader {
 public:
#define MV_POR_NULL_VISIT(view) \
  void Visit(const view&) override {}
  MV_POR_VALUE_VIEWS(MV_POR_NULL_VISIT)
#undef MV_POR_NULL_VISIT
};

// Every visit a derived class does not override throws the type mismatch (the held
// expected kind against the visited one) as a plain Common::Error.
class TypeMismatchThrowingVisitor : public UnitReader {
 public:
  explicit TypeMismatchThrowingVisitor(int expected) : expected_(expected) {}
#define MV_POR_THROWING_VISIT(view) \
  void Visit(const view&) override { Throw(kKindIndexOf<view>); }
  MV_POR_VALUE_VIEWS(MV_POR_THROWING_VISIT)
#undef MV_POR_THROWING_VISIT

 private:
  [[noreturn]] void Throw(int actual) const;
  int expected_;
};

class ArrayVisitor : public TypeMismatchThrowingVisitor {
 public:
  ArrayVisitor() : TypeMismatchThrowingVisitor(Kind::kArray) {}
};

// Runs the processor over an array's elements (its ForEach); any other kind throws the
// type mismatch.
class ForEachArrayElementVisitor : public ArrayVisitor {
 public:
  explicit ForEachArrayElementVisitor(ItemProcessor<const Unit>& processor)
      : processor_(processor) {}
  using ArrayVisitor::Visit;
  void Visit(const ArrayValue& array) override { array.ForEach(processor_); }

 private:
  ItemProcessor<const Unit>& processor_;
};

namespace Detail {

template <typename Handler>
class UnitVisitorAdaptor : public UnitReader {
 public:
  explicit UnitVisitorAdaptor(Handler& handler) : handler_(handler) {}
#define MV_POR_ADAPTED_VISIT(view) \
  void Visit(const view& value) override { handler_.Visit(value); }
  MV_POR_VALUE_VIEWS(MV_POR_ADAPTED_VISIT)
#undef MV_POR_ADAPTED_VISIT

 private:
  Handler& handler_;
};

}  // namespace Detail
}  // namespace Por::View

namespace Por::Util {

// Records the kind index of the value it is shown; 17 until it is shown one.
struct GetValueTypeIndexVisitor {
  int index = Kind::kNone;
  template <typename V>
  void Visit(const V&) {
    index = View::kKindIndexOf<V>;
  }
};

}  // namespace Por::Util
