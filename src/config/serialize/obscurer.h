// Serialization::Obscurer turns a text or byte value into a form that cannot be read at a
// glance, and back. It is reversible by anyone who has the program (a fixed Blowfish key,
// config/security/scrambler_keys.h): it keeps values from being read over a shoulder, it
// does not protect credentials. Damaged input gives an empty or wrong value, never an error.
//
//   const Serialization::Obscurer& obscurer = Serialization::ProcessObscurer();
//   Common::String stored = obscurer.Obscure(u"value");     // Base64 text
//   Common::String back = obscurer.Deobscure(stored);       // u"value"
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/text/common_string.h"

namespace Serialization {

class Obscurer {
 public:
  virtual ~Obscurer() = default;
  virtual Common::String Obscure(const Common::String& text) const = 0;
  // The empty text for anything Obscure did not make.
  virtual Common::String Deobscure(const Common::String& text) const = 0;
  // The bytes enciphered or deciphered, same length; no marker, no Base64.
  virtual std::vector<std::uint8_t> ObscureBytes(const std::vector<std::uint8_t>& bytes) const = 0;
  virtual std::vector<std::uint8_t> DeobscureBytes(
      const std::vector<std::uint8_t>& bytes) const = 0;
};

// A new Blowfish obscurer (64-bit cipher feedback, the scrambling key, Base64 for texts). It
// has no state: one object serves any number of threads.
std::unique_ptr<Obscurer> CreateBlowfishObscurer();

// The process's obscurer, made at start-up and kept until exit.
const Obscurer& ProcessObscurer();

}  // namespace Serialization
