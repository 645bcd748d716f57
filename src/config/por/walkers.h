// The parallel walks over two unit trees: over the traits of two units (paired by name and
// equal value), the elements of two arrays (paired by index) and the properties of two
// composites (paired by name). A walker's callbacks return true to stop the walk. The
// array and composite equality and order of the value comparison stand on them.
//
//   class Differ : public Por::Util::CompositePropertyWalker { ... };
//   Por::Util::WalkCompositeProperties(left, right, differ);
#pragma once

#include "config/por/por_view.h"
#include "core/base/non_copyable.h"

namespace Por::Util {

class UnitTraitsWalker : public Common::NonCopyable {
 public:
  virtual ~UnitTraitsWalker() = default;
  virtual bool ProcessPair(const View::Trait& left, const View::Trait& right) = 0;
  virtual bool ProcessLeftOnly(const View::Trait& trait) = 0;
  virtual bool ProcessRightOnly(const View::Trait& trait) = 0;
};

class ArrayElementsWalker : public Common::NonCopyable {
 public:
  virtual ~ArrayElementsWalker() = default;
  virtual bool ProcessPair(const View::Unit& left, const View::Unit& right) = 0;
  virtual bool ProcessLeftOnly(const View::Unit& element) = 0;
  virtual bool ProcessRightOnly(const View::Unit& element) = 0;
};

class CompositePropertyWalker : public Common::NonCopyable {
 public:
  virtual ~CompositePropertyWalker() = default;
  virtual bool ProcessPair(const View::Property& left, const View::Property& right) = 0;
  virtual bool ProcessLeftOnly(const View::Property& property) = 0;
  virtual bool ProcessRightOnly(const View::Property& property) = 0;
};

// Left traits in the left set's order (paired with the first right trait of the same name
// and an equal value), then the right traits that found no partner.
void WalkUnitTraits(const View::Unit& left, const View::Unit& right, UnitTraitsWalker& walker);
// Pairs by index up to the shorter size, then the longer array's tail.
void WalkArrayElements(const View::ArrayValue& left, const View::ArrayValue& right,
                       ArrayElementsWalker& walker);
// Left properties in the left's order, then the right properties without a left namesake.
void WalkCompositeProperties(const View::CompositeValue& left, const View::CompositeValue& right,
                             CompositePropertyWalker& walker);

bool ArraysEqual(const View::ArrayValue& left, const View::ArrayValue& right);
// The shorter array first; equal sizes by the first element pair that differs.
int CompareArrays(const View::ArrayValue& left, const View::ArrayValue& right);
bool CompositesEqual(const View::CompositeValue& left, const View::CompositeValue& right);
// The first one-sided property names decide (strcmp); else the first differing pair.
int CompareComposites(const View::CompositeValue& left, const View::CompositeValue& right);

// 0 to 16, or 17 when the unit's Accept visits nothing.
int GetValueTypeIndex(const View::Unit& unit);

}  // namespace Por::Util
