/*
 * Raises the mismatch for the visits the header generates by macro.
 */
#include "config/por/por_visitors.h"

#include "config/por/por_errors.h"

namespace Por::View {

void TypeMismatchThrowingVisitor::Throw(int actual) const {
  throw Util::Detail::MakeTypeMismatchError(expected_, actual);
}

}  // namespace Por::View
