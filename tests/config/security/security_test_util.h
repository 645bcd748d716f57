// Helpers of the security layer's tests: the layer initialised once per process, errors
// thrown by a call, byte strings, and two kinds of child process: a fork that runs a step
// and reports text back, and a fresh run of this test binary for tests that need a process
// whose layer was never initialised.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/error/error.h"
#include "files/util/file_io.h"
#include "support/thrown.h"

namespace SecurityTest {

// Initialises the layer unless this process did before; fails the test otherwise.
void EnsureInitialized();

using test_support::Thrown;

FileUtils::BinaryData Bytes(const std::string& text);
std::string Text(const FileUtils::BinaryData& data);
// `size` bytes of a pattern that differs per `seed`.
std::string Pattern(std::size_t size, unsigned seed);
std::string Narrow(const Common::String& text);

// Runs `step` in a forked child and returns what it returned; a Common::Error thrown there
// comes back as "error 0x<code>".
std::string InChild(const std::function<std::string()>& step);

// Runs one test of this binary (a "...FreshChild" test, which skips itself otherwise) in a
// new process and expects it to pass; its output is shown when it does not.
void ExpectPassesInFreshProcess(const std::string& test);
// True inside such a process.
bool InFreshProcess();

}  // namespace SecurityTest
