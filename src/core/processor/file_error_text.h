// The display text of an error for the processor library's error blocks: the
// error's own text, or for the file layer's codes that carry none, the
// catalogue text of the code.
//
//   Processor::String text = Processor::FileErrorText(file->LastError());
#pragma once

#include "core/error/error.h"
#include "core/processor/processor_string.h"

namespace Processor {

// The head record's text when it has one; otherwise the table text of its
// code (0x40001 to 0x4001A); otherwise empty. Reasons are not looked at.
String FileErrorText(const Common::Error& error);

}  // namespace Processor
