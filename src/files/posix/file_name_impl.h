// Inside the file-name conversion: the lock of the converter and the converter's name
// (null: the locale's default), which the test hooks of file_name_testing.h set before the
// converter is made.
#pragma once

#include "core/threads/mutex.h"

namespace FileNameConversion {

Common::Mutex& ConverterMutex();
// Read and written under ConverterMutex.
const char*& ConverterName();

}  // namespace FileNameConversion
