// Inside the transaction: the 8-bit form of texts that are only ever ASCII (package and
// requirement names), and the package a progress window shows next.
#pragma once

#include <memory>
#include <string>

#include "core/processor/processor_string.h"
#include "core/text/narrow_copy.h"
#include "engine/package/package.h"
#include "run/display/local_text.h"
#include "run/operator/package_progress.h"

inline std::string NarrowText(const Processor::String& text) {
  return NarrowString(text.ToCommon().c_str());
}

// The package's size, full name and summary to the progress window, when there is one.
inline void ShowPackage(rpmProgress* progress, const Package& package) {
  if (progress == nullptr) return;
  const std::unique_ptr<char[]> name = ToLocalMultibyte(package.GetFullName());
  const std::unique_ptr<char[]> summary = ToLocalMultibyte(package.GetSummary());
  progress->StartItem(package.GetSize(), name.get(), summary.get());
}
