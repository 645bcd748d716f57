// The object model behind interface-valued variants (Processor::Variant's
// TInterface): an object pointer travels with the descriptor of the interface
// it is seen through. Other modules' objects use it; the message formatter
// and the variant conversions ask such objects for their value or their
// "Name" property through the identifiers below.
#pragma once

#include <cstdint>

#include "core/processor/ref_object.h"

namespace Processor {

class Variant;
class BaseObject;

inline constexpr std::uint32_t kValueProviderId = 0x28C08C89;
inline constexpr std::uint32_t kNamedPropertiesId = 0x1CF3BDE6;
inline constexpr std::uint32_t kPropertyValueId = 0x1B0849E6;

// An object seen through one interface; null object: none.
struct InterfacePtr {
  void* object = nullptr;
  const class InterfaceDescriptor* descriptor = nullptr;
};

class InterfaceDescriptor {
 public:
  virtual std::uint32_t Identifier() const = 0;
  // The object seen through the interface `id`, with one reference taken.
  virtual InterfacePtr Cast(void* object, std::uint32_t id) const = 0;
  // The object's counted base object (one reference taken), or null.
  virtual BaseObject* Base(void* object) const = 0;
  virtual void AddRef(void* object) const = 0;
  virtual void Release(void* object) const = 0;

 protected:
  ~InterfaceDescriptor() = default;
};

class BaseObject : public RefObject {
 public:
  // The object's interface `id` with one reference taken, or a null object.
  virtual InterfacePtr QueryInterface(std::uint32_t id) = 0;
};

// The object of an interface kValueProviderId.
class ValueProvider {
 public:
  // The value as a variant of the requested type.
  virtual Variant GetValue(std::int32_t type) = 0;

 protected:
  ~ValueProvider() = default;
};

// The object of an interface kNamedPropertiesId.
class NamedProperties {
 public:
  // The property called `name` (one reference taken), or a null object.
  virtual InterfacePtr FindProperty(const char* name) = 0;

 protected:
  ~NamedProperties() = default;
};

// The object of an interface kPropertyValueId.
class PropertyValue {
 public:
  virtual Variant Value() = 0;
  // 8-bit name of the value's type, shown for values that are not strings.
  virtual const char* TypeName() = 0;

 protected:
  ~PropertyValue() = default;
};

// Drops one reference of a possibly null interface pointer.
inline void ReleaseInterface(const InterfacePtr& p) {
  if (p.object != nullptr && p.descriptor != nullptr) p.descriptor->Release(p.object);
}

// `p` seen through `id`: p itself when its descriptor already is that
// interface, otherwise its cast (and p's reference is dropped).
InterfacePtr CastInterface(const InterfacePtr& p, std::uint32_t id);

}  // namespace Processor
