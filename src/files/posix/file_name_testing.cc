/*
 * Keeps only the pointer, so the text must last until the converter is made.
 */
#include "files/posix/file_name_testing.h"

#include "files/posix/file_name_impl.h"

namespace FileNameConversion {

void SetConverterNameForTesting(const char* name) {
  Common::LockGuard<Common::Mutex> lock(ConverterMutex());
  ConverterName() = name;
}

}  // namespace FileNameConversion
