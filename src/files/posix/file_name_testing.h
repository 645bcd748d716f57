// For tests only: the converter name used when the file-name converter is first made (null:
// the locale's default); it has no effect once a converter exists. The definition is in the
// file layer's test hooks, which the program does not link.
//
//   const bool kUtf8 = (FileNameConversion::SetConverterNameForTesting("UTF-8"), true);
#pragma once

namespace FileNameConversion {

void SetConverterNameForTesting(const char* name);

}  // namespace FileNameConversion
