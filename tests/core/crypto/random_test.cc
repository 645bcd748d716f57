// Random bytes from the devices, and the failure paths on a device that cannot
// be opened or read.
#include "core/crypto/random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/diag/safe_assert.h"
#include "core/diag/trace.h"
#include "support/assert_recorder.h"
#include "support/temp_dir.h"

namespace {

// Draws random bytes through the public call and through a RandomDevice opened on a path in a
// temporary directory, where an ordinary file gives predictable contents. A device keeps its
// descriptor, and also a failed open, from one request to the next. When the device fails, a
// strict request returns false while an ordinary one is filled by the fallback generator, and both
// leave a report. The initializer removes the assert variable before main, so that an inherited
// setting does not alter those reports.
const bool g_default_settings = [] {
  unsetenv("TOLVANE_SAFE_ASSERT");
  return true;
}();

class RandomTest : public test_support::CheckReportsTest {
 protected:
  // Must stay ahead of dir_, which is initialized from it; members are initialized in the order of
  // declaration.
  test_support::TempDir temp_;
  const std::filesystem::path dir_{temp_.path()};
};

TEST(ReadRandomBytesTest, DevicesGiveDistinctBytes) {
  for (bool strict : {false, true}) {
    std::vector<unsigned char> a(32), b(32);
    ASSERT_TRUE(ReadRandomBytes(a.data(), a.size(), strict));
    ASSERT_TRUE(ReadRandomBytes(b.data(), b.size(), strict));
    EXPECT_NE(a, b);
    // Catches a call that returns true without filling the buffer, which starts as zeros.
    EXPECT_NE(a, std::vector<unsigned char>(32, 0));
  }
  // A request for no bytes succeeds even with a null buffer.
  EXPECT_TRUE(ReadRandomBytes(nullptr, 0, false));
}

TEST_F(RandomTest, ReadsFromTheDeviceExactly) {
  const std::filesystem::path source = dir_ / "source";
  // The temporary stream is destroyed at the end of this statement, so the text is in the file
  // before the device reads it.
  std::ofstream(source) << "0123456789abcdef";
  RandomDetail::RandomDevice device(source.c_str());
  char buffer[10] = {};
  ASSERT_TRUE(RandomDetail::ReadRandomBytesFrom(device, buffer, 6, true));
  EXPECT_EQ(std::string(buffer, 6), "012345");
  ASSERT_TRUE(RandomDetail::ReadRandomBytesFrom(device, buffer, 6, true));
  // The second request goes on at offset 6 of the 16 bytes. A device reopened for each request
  // would give 012345 again.
  EXPECT_EQ(std::string(buffer, 6), "6789ab") << "one descriptor, opened once";
  EXPECT_TRUE(Reports().empty());

  device.Close();  // as at exit: later requests are not served from a reopened device
  EXPECT_EQ(device.Descriptor(), -1);
  EXPECT_FALSE(RandomDetail::ReadRandomBytesFrom(device, buffer, 6, true));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].find("Can't open random device"), std::string::npos);
}

struct FailureCase {
  const char* name;
  const char* setup;  // "missing", "directory" or "empty"
  const char* report;
};

// RandomTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RandomFailureTest : public RandomTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(RandomFailureTest, StrictFailsOrdinaryFallsBack) {
  const FailureCase& c = GetParam();
  const std::filesystem::path path = dir_ / "device";
  // "missing" matches neither line and leaves the path absent. A directory can be opened for
  // reading but not read, and an empty file gives end of data at once.
  if (std::string(c.setup) == "directory") std::filesystem::create_directory(path);
  if (std::string(c.setup) == "empty") std::ofstream{path};
  RandomDetail::RandomDevice device(path.c_str());

  unsigned char buffer[64] = {};
  EXPECT_FALSE(RandomDetail::ReadRandomBytesFrom(device, buffer, sizeof buffer, true));
  EXPECT_TRUE(RandomDetail::ReadRandomBytesFrom(device, buffer, sizeof buffer, false));
  EXPECT_NE(std::vector<unsigned char>(buffer, buffer + 64), std::vector<unsigned char>(64, 0))
      << "filled by the fallback generator";
  // One report per request: the ordinary one succeeds but does not hide that the device failed.
  ASSERT_EQ(Reports().size(), 2u);
  const std::string expected =
      std::string("Assertion failed: ") + c.report + ", file core/common/random, line ";
  for (const std::string& report : Reports()) EXPECT_EQ(report.rfind(expected, 0), 0u) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, RandomFailureTest,
    testing::Values(FailureCase{"Missing", "missing", "Can't open random device"},
                    FailureCase{"Directory", "directory", "Can't read from random device"},
                    FailureCase{"EndOfData", "empty", "Can't read from random device"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(RandomTest, FailedOpenIsNotRetried) {
  const std::filesystem::path path = dir_ / "late";
  RandomDetail::RandomDevice device(path.c_str());
  unsigned char byte = 0;
  EXPECT_FALSE(RandomDetail::ReadRandomBytesFrom(device, &byte, 1, true));
  std::ofstream(path) << "x";
  // The file exists by now, yet the request fails and reports again, because the failed open is
  // remembered.
  EXPECT_FALSE(RandomDetail::ReadRandomBytesFrom(device, &byte, 1, true));
  EXPECT_EQ(Reports().size(), 2u);
}

}  // namespace
