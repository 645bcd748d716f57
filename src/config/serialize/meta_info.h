// The serialization layer's meta-information: for every serialisable type it registers a
// trait list whose one trait ("Is") names the type, and for "Connectivity::Logon" a map
// from field name to the traits of that field ("User" and "Password" carry "Obscured",
// the word of the reversible obscurer, which protects no credential). The registrations
// are built before main by start-up initialisers and never change; nothing looks them up.
//
//   for (const auto& traits : Serialization::RegisteredTypes(SerializationUnit::kTime))
//     std::puts((*traits)[0].value);   // "Common::TimePeriod", "Common::TimeInterval"
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace Serialization {

// One trait: zero-terminated literals that live for the whole run; `type` is
// "StringValue" for a text value and "NilValue" (with the empty value) for none.
struct MetaInfoTrait {
  const char* name;
  const char* type;
  const char* value;
};

using MetaInfoTraits = std::vector<MetaInfoTrait>;
using SharedMetaInfoTraits = std::shared_ptr<MetaInfoTraits>;

// Field names ordered by their texts (strcmp), not by address.
struct TextLess {
  bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
using FieldTraitMap = std::map<const char*, SharedMetaInfoTraits, TextLess>;

// The units that register types.
enum class SerializationUnit { kConfiguration, kSchedule, kTime };

// The trait lists of a unit's types, in the order the unit built them.
const std::vector<SharedMetaInfoTraits>& RegisteredTypes(SerializationUnit unit);

// The field traits of "Connectivity::Logon".
const FieldTraitMap& LogonFieldTraits();

}  // namespace Serialization
