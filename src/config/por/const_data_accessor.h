// Por::ConstDataAccessor: a read-only navigator over a unit tree by element names
// (properties of composites, pairs of map-like arrays). A missing element breaks the path
// without an error; the first missing name is remembered and raised only when the unit is
// used (GetUnit, EnsureUnitIsValid): "POR: Element '{0}' cannot be found." (0xFA0020).
//
//   Por::ConstDataAccessor range(argument);
//   const Por::View::Unit& to = range["To"].GetUnit();
#pragma once

#include <memory>

#include "config/por/por_name.h"
#include "config/por/por_view.h"

namespace Por {

class ConstDataAccessor {
 public:
  // Stands on a unit the caller keeps alive; no root.
  explicit ConstDataAccessor(const View::Unit& unit) : unit_(&unit) {}
  // Stands on the root of a tree it shares the ownership of.
  explicit ConstDataAccessor(std::shared_ptr<const View::Unit> root)
      : root_(std::move(root)), unit_(root_.get()) {}

  // The element of that name; past a missing element, the accessor stays broken at it.
  ConstDataAccessor operator[](const Name& name) const;
  // Throws Por::ModuleError 0xFA0020 naming the first missing element.
  void EnsureUnitIsValid() const;
  const View::Unit& GetUnit() const;

 private:
  ConstDataAccessor(std::shared_ptr<const View::Unit> root, const View::Unit* unit, Name missing)
      : root_(std::move(root)), unit_(unit), missing_(std::move(missing)) {}

  std::shared_ptr<const View::Unit> root_;
  const View::Unit* unit_;
  Name missing_;
};

}  // namespace Por
