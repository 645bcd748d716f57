// Inside the transaction: the 8-bit form of texts that are only ever ASCII (package and
// requirement names), and the progress line of a package.
#pragma once

#include <memory>
#include <string>

#include "core/processor/processor_string.h"
#include "core/text/narrow_copy.h"

inline std::string NarrowText(const Processor::String& text) {
  const std::unique_ptr<char[]> copy = NarrowCopy(text.ToCommon().c_str());
  return copy != nullptr ? copy.get() : std::string();
}
