// Prints what the program learns of its own path: the narrow form on the first line,
// the UTF-16 form on the second (units from 0x80 up as \uXXXX).
#include <cstdio>

#include "core/cmdline/module_path.h"

int main() {
  std::printf("%s\n", GetModulePathA().c_str());
  for (const char16_t unit : GetModulePath()) {
    if (unit < 0x80) {
      std::putchar(static_cast<char>(unit));
    } else {
      std::printf("\\u%04X", static_cast<unsigned>(unit));
    }
  }
  std::putchar('\n');
  return 0;
}
