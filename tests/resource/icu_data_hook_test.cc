// The ICU data-file hook over the test archive's members "icudt38l.dat" (100 bytes),
// "coll_root.res" (40 bytes) and "small.res" (10 bytes).
#include "resource/icu_data_hook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Maps archive members through the ICU hook by the paths ICU would ask for, then unmaps them and
// checks the memory record after each step. A row's length doubles as the verdict, with 0 meaning
// that the hook has to refuse the path. Unmapping is called after a refusal too, so callers need
// not remember whether mapping worked.
struct MapCase {
  const char* label;
  const char* path;
  std::int32_t length;  // 0: not mapped
};

class IcuMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(IcuMap, MapsTheMemberForThePath) {
  const MapCase& c = GetParam();
  IcuDataMemory memory;
  const bool mapped = IcuMapDataFile(&memory, c.path);
  EXPECT_EQ(mapped, c.length != 0);
  EXPECT_EQ(memory.length, c.length);
  if (mapped) {
    // The three pointers have to be equal: the data starts at the header, with nothing in front of
    // it.
    EXPECT_EQ(memory.header, memory.map);
    EXPECT_EQ(memory.mapAddress, memory.map);
    const auto* bytes = static_cast<const std::uint8_t*>(memory.map);
    EXPECT_EQ(bytes[0], 0);
    // Checking the last byte shows that the whole member arrived: 99 for the 100-byte member, 39
    // for the 40-byte one.
    EXPECT_EQ(bytes[c.length - 1], c.length - 1);  // members hold 0, 1, 2, ...
  } else {
    EXPECT_EQ(memory.map, nullptr);
    EXPECT_EQ(memory.header, nullptr);
  }
  IcuUnmapDataFile(&memory);
  EXPECT_EQ(memory.map, nullptr);
  EXPECT_EQ(memory.length, 0);
}

// Below "./icudt38l/" a folder separator becomes an underscore, so "coll/root.res" and
// "coll_root.res" reach the same member. "small.res" exists but its 10 bytes are too few to be
// mapped. A path without the leading "./" is refused even if its file name matches.
INSTANTIATE_TEST_SUITE_P(IcuDataHook, IcuMap,
                         ::testing::Values(MapCase{"CommonData", "./icudt38l.dat", 100},
                                           MapCase{"ItemInAFolder", "./icudt38l/coll/root.res", 40},
                                           MapCase{"ItemFlat", "./icudt38l/coll_root.res", 40},
                                           MapCase{"TooSmall", "./icudt38l/small.res", 0},
                                           MapCase{"MissingItem", "./icudt38l/none.res", 0},
                                           MapCase{"LongerName", "./icudt38l.datx", 0},
                                           MapCase{"AbsolutePath", "/usr/share/icu/icudt38l.dat",
                                                   0},
                                           MapCase{"WithoutDotSlash", "icudt38l.dat", 0},
                                           MapCase{"NullPath", nullptr, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

// The map pointer decides whether there is anything to release. It is left unset here, so the
// other fields keep their values.
TEST(IcuDataHook, UnmappingWhatWasNeverMappedDoesNothing) {
  IcuUnmapDataFile(nullptr);
  int marker = 0;
  IcuDataMemory memory;
  memory.header = &marker;
  memory.length = 7;
  IcuUnmapDataFile(&memory);
  EXPECT_EQ(memory.header, &marker);
  EXPECT_EQ(memory.length, 7);
  EXPECT_FALSE(IcuMapDataFile(nullptr, "./icudt38l.dat"));
}

}  // namespace
