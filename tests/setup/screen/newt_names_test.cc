// The screen's list of bound names is what Debian's newt has.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "setup/screen/newt_impl.h"

namespace {

TEST(BoundNames, TheScreensListIsWhatDebiansNewtProvides) {
  void* newt = dlopen("libnewt.so.0.52", RTLD_LAZY);
  ASSERT_NE(newt, nullptr);
  int functions = 0;
  for (const BoundName& bound : NewtBoundNames()) {
    EXPECT_EQ(std::string(bound.library), "newt");
    EXPECT_NE(dlsym(newt, bound.name), nullptr) << bound.name;
    if (!bound.data) ++functions;
  }
  // newt's fifty-nine, and the four that lay the dialogs out inside the screen.
  EXPECT_EQ(functions, 59 + 4);
}

}  // namespace
