// Small helpers of the HTTP tests: error texts as UTF-8 and the error a call throws.
#pragma once

#include "support/thrown.h"
#include "support/utf8_text.h"

namespace HttpTest {

using test_support::Thrown;
using test_support::Utf8;

}  // namespace HttpTest
