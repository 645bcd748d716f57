/*
 * Walks a unit tree one name at a time without throwing on a missing element. Each step returns a
 * new accessor that carries the shared root along, and a failed lookup leaves a null unit plus the
 * name that failed. The check before use turns that state into an error, and the tree is dumped
 * only then.
 */
#include "config/por/const_data_accessor.h"

#include <sstream>

#include "config/por/por_errors.h"
#include "config/por/por_errors_impl.h"
#include "config/por/unit_access.h"
#include "config/por/unit_print.h"
#include "core/catalogue/message_ids.h"
#include "core/text/string_helpers.h"

namespace Por {
namespace {
constexpr const char* kSource = "enterprise/common/por/const_data_accessor";
}  // namespace

ConstDataAccessor ConstDataAccessor::operator[](const Name& name) const {
  // Handing on missing_ unchanged keeps the first failure: with no "a", ["a"]["b"] reports "a".
  if (unit_ == nullptr) return ConstDataAccessor(root_, nullptr, missing_);
  const View::Unit* found = Util::FindElement(unit_, name);
  return ConstDataAccessor(root_, found, found != nullptr ? Name() : name);
}

void ConstDataAccessor::EnsureUnitIsValid() const {
  if (unit_ != nullptr) return;
  Common::String missing;
  U16FromUtf8(missing, missing_.Text());
  // The English text names the element only; a translation may show the tree as well.
  Common::String tree;
  // An accessor built from a plain reference has no root, so its error carries the name alone.
  if (root_) {
    std::ostringstream dump;
    Util::PrintUnit(*root_, "", dump, true);
    const std::string text = "Unit: " + dump.str();
    U16FromUtf8(tree, text.c_str());
  }
  const Common::Error error =
      root_ ? Detail::MakeError(kElementNotFoundError, MSG_POR_ELEMENT_NOT_FOUND, {missing, tree},
                                MV_SITE("EnsureUnitIsValid"))
            : Detail::MakeError(kElementNotFoundError, MSG_POR_ELEMENT_NOT_FOUND, {missing},
                                MV_SITE("EnsureUnitIsValid"));
  throw ModuleError(error);
}

const View::Unit& ConstDataAccessor::GetUnit() const {
  EnsureUnitIsValid();
  return *unit_;
}

}  // namespace Por
