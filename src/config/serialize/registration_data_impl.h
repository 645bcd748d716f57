// The data table of the registered type names, per unit (registration_data.cc). Its
// spans are constant-initialised, so the units' start-up initialisers may read them.
#pragma once

#include <span>

namespace Serialization::Data {

using TypeNames = std::span<const char* const>;

extern const TypeNames kConfigurationTypes;
extern const TypeNames kScheduleTypes;
extern const TypeNames kTimeTypes;

}  // namespace Serialization::Data
